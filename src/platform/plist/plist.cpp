/*
 * Picks the parser or serialiser for a property list and connects both to files. Reading takes the
 * whole input in memory, detects its form and passes it to one of three parsers. The order of the
 * tests matters: the binary header first, then byte-order marks, then the XML check, which needs
 * text in single bytes. Writing builds the complete output before the atomic file writer is
 * called. No state is kept between calls.
 */
#include "platform/plist/plist.h"

#include "platform/fs/atomic_file.h"
#include "platform/fs/file_contents.h"
#include "platform/plist/plist_support.h"

namespace brivane::platform {

namespace {

using namespace plist_detail;

// '<' opens XML unless what follows, up to '>', is only hex digits and spaces: that is
// the old text form's data (`<0fbd 7788>`).
bool looksLikeXml(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size() && isAsciiWhitespace(text[pos]))
        ++pos;
    if (pos >= text.size() || text[pos] != '<')
        return false;
    // `<?xml` stops at `?` and `<data>` at `t`, so both count as XML, while `<0fbd 7788>` runs to
    // `>` and does not. An empty `<>` or an unclosed run of hex digits also ends as not XML.
    for (++pos; pos < text.size() && text[pos] != '>'; ++pos) {
        const char c = text[pos];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex && !isAsciiWhitespace(c))
            return true;
    }
    return false;
}

}  // namespace

PlistValue parsePropertyList(std::string_view bytes, PlistFormat* format,
                             const PlistLimits& limits) {
    if (bytes.empty())
        throw PlistError("The property list is empty.");
    if (bytes.starts_with("bplist")) {
        // Set before the parse, so the caller learns the format even when the parse throws.
        if (format != nullptr)
            *format = PlistFormat::binary;
        // Another version, such as `bplist15`, is refused here instead of falling through to the
        // text parsers.
        if (!bytes.starts_with("bplist00")) {
            throw PlistError("Unsupported binary property list version.");
        }
        return parseBinaryPropertyList(bytes, limits);
    }
    // Text forms may come as UTF-16 with a byte-order mark.
    std::string converted;
    // `text` may come to view `converted`, which therefore has to live until the parse returns.
    std::string_view text = bytes;
    if (bytes.starts_with("\xFE\xFF") || bytes.starts_with("\xFF\xFE")) {
        // The mark is dropped, and its first byte gives the order: FE FF is big-endian, FF FE
        // little-endian.
        converted = utf16BytesToUtf8(bytes.substr(2), bytes[0] == '\xFE');
        text = converted;
    } else if (bytes.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    if (looksLikeXml(text)) {
        if (format != nullptr)
            *format = PlistFormat::xml;
        return parseXmlPropertyList(text, limits);
    }
    if (format != nullptr)
        *format = PlistFormat::openStep;
    return parseOpenStepPropertyList(text, limits);
}

PlistValue parsePropertyList(const PlistData& bytes, PlistFormat* format,
                             const PlistLimits& limits) {
    return parsePropertyList(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), format,
        limits);
}

std::string writePropertyList(const PlistValue& value, PlistFormat format) {
    switch (format) {
        case PlistFormat::xml:
            return writeXmlPropertyList(value);
        case PlistFormat::binary:
            return writeBinaryPropertyList(value);
        case PlistFormat::openStep:
            break;
    }
    throw PlistError("The old text property-list form cannot be written.");
}

PlistValue readPropertyListFile(const std::string& path, PlistFormat* format,
                                std::uint64_t maxFileBytes) {
    const std::string bytes = readFileContents(path, maxFileBytes);
    // The limits stay at the PlistLimits defaults, as this function takes none.
    return parsePropertyList(bytes, format);
}

void writePropertyListFileAtomically(const std::string& path, const PlistValue& value,
                                     PlistFormat format, unsigned newFilePermissions) {
    // Serialise first: a value that cannot be written leaves the disk untouched.
    writeFileAtomically(path, writePropertyList(value, format), newFilePermissions,
                        ExistingFileMode::kept);
}

}  // namespace brivane::platform
