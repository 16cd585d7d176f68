/*
 * Gives the vendor loaders their shared file reading, folder measuring, starting model and path
 * check. The readers turn a platform Error into an empty optional, so a loader can skip one bad
 * file and carry on with the next. confinedPath combines a textual check with resolved links, and
 * it needs both the root and the path's parent folder to exist.
 */
#include "applications/vendors/vendor_loader_support.h"

#include <climits>
#include <cstdlib>

#include "platform/core/locations.h"
#include "platform/core/trace.h"
#include "platform/fs/directory_listing.h"
#include "platform/fs/file_contents.h"
#include "platform/plist/plist.h"
#include "scan/filesystem_adapter.h"

namespace brivane {

namespace {

// Package folders skipped, allocated sizes, the path-size cache used and filled.
constexpr std::uint64_t kMaxVendorFileBytes = 16 << 20;

constexpr ScanOptions kSizeOptions =
    ScanOptions::skipPackages | ScanOptions::allocatedSize | ScanOptions::useSizeCache;

// realpath follows every link and fails when the path does not exist, so a missing folder comes
// back as none. PATH_MAX is the buffer size the call requires.
std::optional<std::string> realPath(const std::string& path) {
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) == nullptr)
        return std::nullopt;
    return std::string(buffer);
}

bool hasParentComponent(std::string_view path) {
    // Compares whole components, so "a/../b" matches but "a..b" does not. After a trailing slash,
    // start equals the size, which substr still accepts; it yields one last empty component.
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::string_view component = path.substr(
            start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (component == "..")
            return true;
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return false;
}

}  // namespace

std::optional<platform::PlistDictionary> readPropertyListDictionary(const std::string& path) {
    try {
        // A property list whose top level is an array or another type ends in the same empty
        // result as a file that cannot be parsed.
        platform::PlistValue value = platform::readPropertyListFile(path);
        if (value.isDictionary())
            return std::move(value.dictionary());
    } catch (const Error&) {
    }
    return std::nullopt;
}

std::optional<std::string> readVendorFile(const std::string& path) {
    try {
        // The limit is 16 << 20, or 16,777,216 bytes. Going over it is reported as an Error, which
        // becomes none here.
        return platform::readFileContents(path, kMaxVendorFileBytes);
    } catch (const Error&) {
        return std::nullopt;
    }
}

std::optional<std::string> stringMember(const std::optional<platform::PlistDictionary>& plist,
                                        std::string_view key) {
    if (!plist)
        return std::nullopt;
    const auto found = plist->find(key);
    if (found == plist->end() || !found->second.isString())
        return std::nullopt;
    return found->second.string();
}

std::int64_t installFolderSize(const std::string& path) {
    return DefaultFilesystemAdapter::shared()
        .measureSize(platform::expandingTilde(path), kSizeOptions)
        .bytes;
}

std::optional<platform::WallTime> installFolderDate(const std::string& path) {
    const auto dates = platform::itemDates(path);
    if (!dates)
        return std::nullopt;
    return dates->modification ? dates->modification : dates->creation;
}

// The store and certificate kind are starting values that a loader may overwrite afterwards, as
// the mobile loader does with the store.
ApplicationModel vendorApplicationModel(std::string bundleID, const std::string& path) {
    ApplicationModel model;
    model.bundleID = std::move(bundleID);
    model.url = platform::FileURL(path, true);
    model.store = ApplicationModel::Store::developerID;
    model.certKind = ApplicationModel::CertKind::unknown;
    return model;
}

// Resolves the parent folder and the root, then compares the two real paths. With root
// "/r/common", the path "/r/common/Game" is accepted, and "/r/common" is refused because it equals
// the root. If "/r/common/a" links to "/other", then "/r/common/a/b" resolves to "/other/b" and is
// refused. The caller gets the path as it was written, not the resolved one.
std::optional<std::string> confinedPath(const std::string& path, const std::string& root) {
    // Parent components must be refused before the path is split: the last component is never
    // resolved, so a final ".." would be compared as if it were an ordinary name.
    if (path.empty() || path.front() != '/' || hasParentComponent(path))
        return std::nullopt;
    const platform::FileURL url(path);
    const auto resolvedRoot = realPath(root);
    const auto resolvedParent = realPath(url.deletingLastPathComponent().path());
    if (!resolvedRoot || !resolvedParent)
        return std::nullopt;
    // The final component is not followed: a link there is the entry itself.
    const std::string resolved =
        (*resolvedParent == "/" ? "" : *resolvedParent) + "/" + url.lastPathComponent();
    if (resolved == *resolvedRoot || !platform::isPathAtOrBelow(resolved, *resolvedRoot))
        return std::nullopt;
    return url.path();
}

void traceInvalidEntry(std::string_view loader, std::string_view reason, std::string_view path) {
    platform::emitTrace(platform::TraceLine("apps.loader.invalid")
                            .add("loader", loader)
                            .add("reason", reason)
                            .add("path", path));
}

}  // namespace brivane
