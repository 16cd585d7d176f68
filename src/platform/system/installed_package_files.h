// Which files the system's package manager installed. Debian's dpkg installs a package
// only from an archive whose signature its sources vouch for, and keeps a list of each
// package's files (/var/lib/dpkg/info/<package>.list, under the system root): a file on
// those lists came from a signed archive. This is what this platform can tell of an
// application's provenance in place of a code signature.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

namespace brivane::platform {

class InstalledPackageFiles {
  public:
    virtual ~InstalledPackageFiles() = default;
    // Whether a package installed the file at this path (as the system root shows it).
    virtual bool contains(const std::string& path) const = 0;
};

// The package manager's lists as read once, at construction: a scan reads them once and
// asks of every bundle. Keeps only the paths `keep` accepts (every path when empty), so
// the set stays small. Empty where there are no lists; unreadable lists are skipped.
class PackageManagerFileLists final : public InstalledPackageFiles {
  public:
    explicit PackageManagerFileLists(std::function<bool(std::string_view path)> keep = {});

    bool contains(const std::string& path) const override;
    std::size_t size() const { return paths_.size(); }

    // The folder of the lists, under the system root.
    static std::string listsFolder();

  private:
    std::unordered_set<std::string> paths_;
};

}  // namespace brivane::platform
