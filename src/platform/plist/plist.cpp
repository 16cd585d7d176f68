#include "platform/plist/plist.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/core/errno_text.h"
#include "platform/core/unique_fd.h"
#include "platform/fs/atomic_file.h"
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
        if (format != nullptr)
            *format = PlistFormat::binary;
        if (!bytes.starts_with("bplist00")) {
            throw PlistError("Unsupported binary property list version.");
        }
        return parseBinaryPropertyList(bytes, limits);
    }
    // Text forms may come as UTF-16 with a byte-order mark.
    std::string converted;
    std::string_view text = bytes;
    if (bytes.starts_with("\xFE\xFF") || bytes.starts_with("\xFF\xFE")) {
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
    // Non-blocking, so a FIFO in place of the file cannot stall the open.
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file)
        throw Error("Could not open " + path + ": " + errnoText(errno));
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        throw Error("Could not read " + path + ": " + errnoText(errno));
    if (!S_ISREG(info.st_mode))
        throw Error("Could not read " + path + ": not a regular file");
    if (static_cast<std::uint64_t>(info.st_size) > maxFileBytes) {
        throw Error("Could not read " + path + ": the file is larger than " +
                    std::to_string(maxFileBytes) + " bytes");
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw Error("Could not read " + path + ": " + errnoText(errno));
        if (got == 0)
            break;
        // The file may have grown since fstat.
        if (bytes.size() + static_cast<std::size_t>(got) > maxFileBytes) {
            throw Error("Could not read " + path + ": the file is larger than " +
                        std::to_string(maxFileBytes) + " bytes");
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return parsePropertyList(bytes, format);
}

void writePropertyListFileAtomically(const std::string& path, const PlistValue& value,
                                     PlistFormat format, unsigned newFilePermissions) {
    // Serialise first: a value that cannot be written leaves the disk untouched.
    writeFileAtomically(path, writePropertyList(value, format), newFilePermissions,
                        ExistingFileMode::kept);
}

}  // namespace brivane::platform
