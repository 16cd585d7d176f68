/*
 * Decides from fixed tables and path texts whether a path is left out of scans, lies outside the
 * junk scope or is protected. The scan and junk rules first shorten the home folder to "~" and
 * compare with paths written that way. Protected content is found by file extension and by the
 * names along the path, while the pattern rules first bring a path to its "/private" form as seen
 * from the system root. The tables and compiled patterns are function-local statics, built at
 * first use and shared by later calls.
 */
#include "scan/scan_exclusions.h"

#include <array>

#include "platform/core/file_url.h"
#include "platform/core/locations.h"
#include "platform/text/text.h"

namespace brivane {

namespace {

bool isAtOrBelowAny(std::string_view path, std::initializer_list<std::string_view> folders) {
    for (const std::string_view folder : folders) {
        if (platform::isPathAtOrBelow(path, folder))
            return true;
    }
    return false;
}

}  // namespace

// protectedKindFromRawValue() searches this list, so a kind left out here could be written as text
// but not read back.
const std::vector<ProtectedKind>& allProtectedKinds() {
    static const std::vector<ProtectedKind> kinds = {
        ProtectedKind::vmDiskImage, ProtectedKind::encryptedVault, ProtectedKind::photoLibrary,
        ProtectedKind::iCloudPlaceholder, ProtectedKind::timeMachine};
    return kinds;
}

std::string_view rawValue(ProtectedKind kind) {
    switch (kind) {
        case ProtectedKind::vmDiskImage:
            return "vmDiskImage";
        case ProtectedKind::encryptedVault:
            return "encryptedVault";
        case ProtectedKind::photoLibrary:
            return "photoLibrary";
        case ProtectedKind::iCloudPlaceholder:
            return "iCloudPlaceholder";
        case ProtectedKind::timeMachine:
            return "timeMachine";
    }
    return {};
}

std::optional<ProtectedKind> protectedKindFromRawValue(std::string_view raw) {
    for (const ProtectedKind kind : allProtectedKinds()) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

const std::vector<ProtectedEntry>& protectedEntries() {
    using K = ProtectedKind;
    // isProtectedContent() reads fileExtension and isBundle, not the pattern, so the three must
    // agree within an entry. A pattern ending in "(/.*)?$" goes with isBundle: "/a/x.pvm/disk"
    // matches the "pvm" pattern, while "/a/x.vdi/disk" does not match the "vdi" one.
    static const std::vector<ProtectedEntry> entries = {
        {R"(^.*\.vdi$)", K::vmDiskImage, false, "vdi", false},
        {R"(^.*\.hdd$)", K::vmDiskImage, false, "hdd", false},
        {R"(^.*\.vhd$)", K::vmDiskImage, false, "vhd", false},
        {R"(^.*\.vmdk$)", K::vmDiskImage, false, "vmdk", false},
        {R"(^.*\.hds$)", K::vmDiskImage, false, "hds", false},
        {R"(^.*\.hvault$)", K::encryptedVault, false, "hvault", false},
        {R"(^.*\.vmwarevm(/.*)?$)", K::vmDiskImage, true, "vmwarevm", true},
        {R"(^.*\.pvm(/.*)?$)", K::vmDiskImage, false, "pvm", true},
        {R"(^.*\.photolibrary(/.*)?$)", K::photoLibrary, false, "photolibrary", true},
        {R"(^.*\.migratedphotolibrary(/.*)?$)", K::photoLibrary, false, "migratedphotolibrary",
         true},
        {R"(^.*\.aplibrary(/.*)?$)", K::photoLibrary, false, "aplibrary", true},
        {R"(^.*\.approject(/.*)?$)", K::photoLibrary, false, "approject", true},
        {R"(^.*\.photoslibrary(/.*)?$)", K::photoLibrary, true, "photoslibrary", true},
        {R"(^.*\.icloud$)", K::iCloudPlaceholder, false, "icloud", false},
        {R"(^.*\.backupdb(/.*)?$)", K::timeMachine, true, "backupdb", true},
    };
    return entries;
}

// Derived from the table, so a new entry there needs no change here.
const std::set<std::string>& protectedFileExtensions() {
    static const std::set<std::string> extensions = [] {
        std::set<std::string> set;
        for (const ProtectedEntry& entry : protectedEntries())
            set.insert(entry.fileExtension);
        return set;
    }();
    return extensions;
}

const std::set<std::string>& protectedBundleExtensions() {
    static const std::set<std::string> extensions = [] {
        std::set<std::string> set;
        for (const ProtectedEntry& entry : protectedEntries()) {
            if (entry.isBundle)
                set.insert(entry.fileExtension);
        }
        return set;
    }();
    return extensions;
}

// The first eight start at "/private/var/folders", so they are tried on protectedPatternSubject();
// a plain "/var/folders/..." path would miss them. The last three match below whatever folder.
// "(/.*)?$" takes in a folder's contents but not a longer name: "/a/Quicken/x" matches,
// "/a/Quicken2" does not.
const std::vector<std::string>& protectedPathRegexTexts() {
    static const std::vector<std::string> texts = {
        R"(^/private/var/folders/.*/com\.apple\.imdpersistence\.IMDPersistenceAgent(/.*)?$)",
        R"(^/private/var/folders/.*/com\.apple\.imtransferservices\.IMTransferAgent(/.*)?$)",
        R"(^/private/var/folders/.*/com\.apple\.sharingd(/.*)?$)",
        R"(^/private/var/folders/.*/com\.paceap\.eden\.iLokLicenseManager(/.*)?$)",
        R"(^/private/var/folders/.*/com\.avid\.mediacomposer(/.*)?$)",
        R"(^/private/var/folders/.*/com\.native-instruments(/.*)?$)",
        R"(^/private/var/folders/.*/com\.softraid\.softraidd(\.plist)?(/.*)?$)",
        R"(^/private/var/folders/.*/com\.apple\.Wallpaper-Settings\.extension(/.*)?$)",
        R"(^.*/Quicken(/.*)?$)",
        R"(^.*/(?:[A-Za-z0-9]+\.)?com\.omnigroup\.OmniFocus[0-9]*(/.*)?$)",
        R"(^.*/com\.delicious-monster\.library[0-9]*(/.*)?$)",
    };
    return texts;
}

// Since bad texts are dropped, an index in the result need not be the index in the texts: if the
// second of three fails, the third one's regex stands at 1.
std::vector<platform::Regex> compileProtectedPatterns(const std::vector<std::string>& texts) {
    std::vector<platform::Regex> compiled;
    compiled.reserve(texts.size());
    for (const std::string& text : texts) {
        // "." also takes line ends: a line feed in a name must not carry a path past a
        // pattern written as "^.*/name".
        platform::Regex regex =
            platform::Regex::compile(text, platform::RegexOptions::caseInsensitive |
                                               platform::RegexOptions::dotMatchesLineSeparators);
        if (regex.isValid())
            compiled.push_back(std::move(regex));
    }
    return compiled;
}

const std::vector<platform::Regex>& protectedPathRegexes() {
    static const std::vector<platform::Regex> regexes =
        compileProtectedPatterns(protectedPathRegexTexts());
    return regexes;
}

std::string abbreviateHomePath(std::string_view path) {
    const std::string home = platform::homeDirectory();
    if (path == home)
        return "~";
    // The slash test keeps out a sibling whose name merely begins like the home folder: with home
    // "/Users/me", "/Users/me/a" becomes "~/a" and "/Users/me2/a" stays as it is.
    if (path.size() > home.size() && path.starts_with(home) && path[home.size()] == '/') {
        std::string abbreviated = "~";
        abbreviated += path.substr(home.size());
        return abbreviated;
    }
    return std::string(path);
}

// Needs a path from abbreviateHomePath(): an absolute path into the home folder matches nothing
// here. DerivedData itself is not listed, only the caches in it.
bool isXcodeProtectedPath(std::string_view p) {
    return isAtOrBelowAny(
        p, {"~/Library/Developer/Xcode/Archives", "~/Library/Developer/Xcode/iOS DeviceSupport",
            "~/Library/Developer/Xcode/DerivedData/ModuleCache",
            "~/Library/Developer/Xcode/DerivedData/ModuleCache.noindex",
            "~/Library/Developer/Xcode/DerivedData/SymbolCache",
            "~/Library/Developer/Xcode/DerivedData/SymbolCache.noindex"});
}

bool isCoreSimulatorPath(std::string_view p) {
    // The system folder is compared in full and the user's with "~", since abbreviating changes
    // only paths in the home folder.
    const std::string systemSimulators = platform::systemPath("/Library/Developer/CoreSimulator");
    return isAtOrBelowAny(p, {systemSimulators, "~/Library/Developer/CoreSimulator/Caches"});
}

// "~/Downloads/Tool.app" and "~/Downloads/Tool.app/Contents/x" give true;
// "~/Downloads/Tool.app.zip" does not.
bool isDownloadedAppBundlePath(std::string_view p) {
    if (!p.starts_with("~/Downloads/"))
        return false;
    // ".app/" anywhere is what the pattern "\.app/" finds.
    return p.ends_with(".app") || p.find(".app/") != std::string_view::npos;
}

bool isExcludedFromScan(std::string_view path) {
    // "[^/]+" takes exactly one container name, and "(/|$)" ends the last name, so
    // ".../HTTPStorages/x" matches and ".../HTTPStoragesOld" does not.
    static const platform::Regex httpStorages =
        platform::Regex::compile(R"(^~/Library/Containers/[^/]+/Data/Library/HTTPStorages(/|$))");
    const std::string p = abbreviateHomePath(path);
    if (isXcodeProtectedPath(p) || isCoreSimulatorPath(p))
        return true;
    // The folder itself as well: removing it whole removes everything in it.
    if (platform::isPathAtOrBelow(p, "~/Library/Mobile Documents"))
        return true;
    if (httpStorages.search(p))
        return true;
    if (platform::isPathAtOrBelow(p, "~/Library/Application Scripts"))
        return true;
    if (platform::isPathAtOrBelow(p,
                                  "~/Library/Application Support/Adobe/Common/Media Cache Files"))
        return true;
    if (isDownloadedAppBundlePath(p))
        return true;
    // Compared with the path as given, because this folder is written as an absolute path and not
    // with "~".
    const std::string history = platform::systemPath("/Library/SystemMigration/History");
    return platform::isPathAtOrBelow(path, history);
}

namespace {

// isContainerRoot of a path whose home is written "~" already.
bool isAbbreviatedContainerRoot(std::string_view p) {
    for (const std::string_view prefix : {"~/Library/Containers/", "~/Library/Group Containers/"}) {
        if (!p.starts_with(prefix))
            continue;
        // The two prefixes exclude each other, so the first that fits decides.
        // "~/Library/Containers/a" is a root; "~/Library/Containers/" and
        // "~/Library/Containers/a/Data" are not.
        const std::string_view name = std::string_view(p).substr(prefix.size());
        return !name.empty() && name.find('/') == std::string_view::npos;
    }
    return false;
}

}  // namespace

bool isContainerRoot(std::string_view path) {
    return isAbbreviatedContainerRoot(abbreviateHomePath(path));
}

bool isOutOfJunkScope(std::string_view path) {
    const std::string p = abbreviateHomePath(path);
    const std::string systemCloudKit = platform::systemPath("/Library/Caches/CloudKit");
    if (isAtOrBelowAny(p, {"~/Library/Caches/CloudKit", systemCloudKit, "~/Library/Logs/Brivane",
                           "~/Library/Containers/com.brivane.mac/Data/Library/Application "
                           "Support/Diagnostics"})) {
        return true;
    }
    return isAbbreviatedContainerRoot(p);
}

bool isProtectedContent(const platform::FileURL& url) {
    // Settles a path by its own extension. The walk below is still needed for a file inside a
    // bundle: "/a/My.photoslibrary/db/1.jpg" has the unlisted extension "jpg", but its second
    // component protects it.
    if (protectedFileExtensions().count(platform::lowercased(url.pathExtension())) > 0)
        return true;
    const std::string& path = url.path();
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        // Only a component with a dot can end with one and an extension; lowering the
        // case of the others would find nothing.
        const std::size_t dot = path.find('.', start);
        // An empty component, from a leading or doubled slash, is skipped; for a component without
        // a dot, the dot found lies beyond its end or nowhere.
        if (end > start && dot < end) {
            const std::string component = platform::lowercased(path.substr(start, end - start));
            // The length test comes first so that the index of the dot cannot wrap below zero.
            // With "pvm", the names "vm.pvm" and ".pvm" match and "mypvm" does not.
            for (const std::string& extension : protectedBundleExtensions()) {
                // Ends with "." and the extension, compared in place.
                if (component.size() > extension.size() && component.ends_with(extension) &&
                    component[component.size() - extension.size() - 1] == '.')
                    return true;
            }
        }
        start = end + 1;
    }
    return false;
}

std::optional<std::string> systemRootRelativePath(std::string_view path) {
    const std::string root = platform::systemRoot();
    // Root "/" is handled apart because its own slash would make the separator test below look one
    // character too far.
    if (root == "/")
        return std::string(path);
    if (path == root)
        return std::string("/");
    // With root "/tmp/r", "/tmp/r/var/x" gives "/var/x", while "/tmp/rx/var" gives no value, as no
    // slash follows the root.
    if (path.size() > root.size() && path.starts_with(root) && path[root.size()] == '/')
        return std::string(path.substr(root.size()));
    return std::nullopt;
}

std::string canonicalPrivatePath(std::string_view path) {
    const auto relative = systemRootRelativePath(path);
    if (!relative)
        return std::string(path);
    // The slash at the end keeps "/variable" out and also leaves a bare "/var" unchanged. A path
    // already under "/private" fits no prefix, so a second call changes nothing.
    for (const std::string_view prefix : {"/var/", "/tmp/", "/etc/"}) {
        if (relative->starts_with(prefix))
            return platform::systemPath("/private" + *relative);
    }
    return std::string(path);
}

std::string protectedPatternSubject(std::string_view path) {
    // The order matters: "/private" goes in below the system root, and only then is the root cut
    // off. With root "/tmp/r", "/tmp/r/var/x" becomes "/tmp/r/private/var/x" and then
    // "/private/var/x".
    const std::string canonical = canonicalPrivatePath(path);
    return systemRootRelativePath(canonical).value_or(canonical);
}

bool matchesProtectedPathRegex(std::string_view path) {
    const std::string subject = protectedPatternSubject(path);
    // One match is enough, so the order of the patterns does not change the answer.
    for (const platform::Regex& regex : protectedPathRegexes()) {
        if (regex.search(subject))
            return true;
    }
    return false;
}

}  // namespace brivane
