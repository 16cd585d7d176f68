// Reading and writing property lists: XML, binary ("bplist00") and the old text form
// (read only). Malformed bytes always end in a PlistError, never in a crash, a hang,
// runaway recursion or an allocation the input size does not justify.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/plist/plist_value.h"

namespace brivane::platform {

enum class PlistFormat { openStep, xml, binary };

// Bounds on what one parse may build.
struct PlistLimits {
    // Nesting of arrays and dictionaries.
    std::size_t maxDepth = 512;
    // Binary plists may share one object from many places; the values built from them
    // (each counted as 32 bytes plus its text or data) may not exceed this many times
    // the input size, plus 1 MiB.
    std::size_t maxExpansionFactor = 64;
};

// Detects the format (binary by its header, XML by its first tag, else the old text
// form) and parses. `format`, when given, receives the detected format.
PlistValue parsePropertyList(std::string_view bytes, PlistFormat* format = nullptr,
                             const PlistLimits& limits = {});
PlistValue parsePropertyList(const PlistData& bytes, PlistFormat* format = nullptr,
                             const PlistLimits& limits = {});

PlistValue parseXmlPropertyList(std::string_view bytes, const PlistLimits& limits = {});
PlistValue parseBinaryPropertyList(std::string_view bytes, const PlistLimits& limits = {});
// Also takes the strings-file form: `key = value;` pairs without the outer braces.
PlistValue parseOpenStepPropertyList(std::string_view bytes, const PlistLimits& limits = {});

// XML in the platform's layout (declaration, DOCTYPE, tab indentation). Dates are written
// to the whole second, as that format holds them; a CR as "&#13;", so it reads back as one.
// What XML cannot hold (control characters other than tab, LF and CR; U+FFFE and U+FFFF;
// dates past the four-digit years) throws PlistError rather than be written changed.
std::string writeXmlPropertyList(const PlistValue& value, const PlistLimits& limits = {});
std::string writeBinaryPropertyList(const PlistValue& value, const PlistLimits& limits = {});
// The old text form cannot be written: PlistError.
std::string writePropertyList(const PlistValue& value, PlistFormat format);

// Reads a whole file and parses it. A file that cannot be read, or is larger than
// `maxFileBytes`, throws Error; malformed contents throw PlistError.
PlistValue readPropertyListFile(const std::string& path, PlistFormat* format = nullptr,
                                std::uint64_t maxFileBytes = 64ull << 20);

// Writes through writeFileAtomically. An existing file keeps its permission bits; a new
// one gets `newFilePermissions`. A value that cannot be serialised throws PlistError and
// touches nothing; a failed write throws FileWriteError and leaves the old file as it was.
void writePropertyListFileAtomically(const std::string& path, const PlistValue& value,
                                     PlistFormat format, unsigned newFilePermissions = 0644);

}  // namespace brivane::platform
