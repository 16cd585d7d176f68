// The fixed path rules that keep scans and removals away from places the system must
// not touch: the scan exclusions, the junk scope, and protected content (virtual disks,
// vaults, photo libraries, iCloud placeholders, backups, and a few applications whose
// temporary folders hold licences or live data).
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/file_url.h"
#include "platform/text/regex.h"

namespace brivane {

enum class ProtectedKind {
    vmDiskImage,
    encryptedVault,
    photoLibrary,
    iCloudPlaceholder,
    timeMachine,
};

const std::vector<ProtectedKind>& allProtectedKinds();
std::string_view rawValue(ProtectedKind kind);
std::optional<ProtectedKind> protectedKindFromRawValue(std::string_view raw);

struct ProtectedEntry {
    std::string pattern;  // a regular expression over a whole path
    ProtectedKind kind = ProtectedKind::vmDiskImage;
    // Also caught by the knowledge-base predicate's fixed substrings.
    bool hasHardcodedBackstop = false;
    std::string fileExtension;  // lower case, without the dot
    // A folder-shaped bundle: everything inside it is protected too.
    bool isBundle = false;
    bool operator==(const ProtectedEntry&) const = default;
};

// The 15 protected entries, in their fixed order.
const std::vector<ProtectedEntry>& protectedEntries();
const std::set<std::string>& protectedFileExtensions();
const std::set<std::string>& protectedBundleExtensions();

// The texts behind protectedPathRegexes(), in order.
const std::vector<std::string>& protectedPathRegexTexts();
// The protected path patterns, compiled once with compileProtectedPatterns(). They are written
// against canonicalPrivatePath().
const std::vector<platform::Regex>& protectedPathRegexes();
// Compiles each text case-insensitively, with "." matching line ends too, so a name
// holding a line feed is no way past a protection; a text that does not compile is
// left out without a message and the rest keep their order.
std::vector<platform::Regex> compileProtectedPatterns(const std::vector<std::string>& texts);

// The home folder as "~", a path below it as "~/rest"; any other path unchanged.
std::string abbreviateHomePath(std::string_view path);

bool isXcodeProtectedPath(std::string_view abbreviatedPath);
bool isCoreSimulatorPath(std::string_view abbreviatedPath);
bool isDownloadedAppBundlePath(std::string_view abbreviatedPath);

// Never offered or removed by the junk feature.
bool isExcludedFromScan(std::string_view path);
// Outside what the junk scan reports: the application's own logs and diagnostics,
// CloudKit caches and container roots.
bool isOutOfJunkScope(std::string_view path);
// "~/Library/Containers/<one name>" or "~/Library/Group Containers/<one name>".
bool isContainerRoot(std::string_view path);

// The extension is a protected file extension, or a component ends in a protected
// bundle extension. Letter case is ignored.
bool isProtectedContent(const platform::FileURL& url);

// "/var/...", "/tmp/..." and "/etc/..." (below the system root) get "/private" in front.
std::string canonicalPrivatePath(std::string_view path);

// The path as the system sees it: with the system root taken off its front. A path
// outside the system root (only possible under a test root) gives no value. With the
// root "/" every absolute path comes back unchanged.
std::optional<std::string> systemRootRelativePath(std::string_view path);

// The text the protected path patterns are tried on: canonicalPrivatePath() seen from
// the system root (or as it stands when it lies outside the root).
std::string protectedPatternSubject(std::string_view path);

// Whether any protected path pattern finds a match in protectedPatternSubject(path).
bool matchesProtectedPathRegex(std::string_view path);

}  // namespace brivane
