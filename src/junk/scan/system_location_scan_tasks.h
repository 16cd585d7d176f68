// Junk in fixed places of the machine and the account: iOS device backups, the caches
// inside sandboxed applications' containers, the machine-wide caches (root-owned folders
// measured through the privileged helper) and the Trash folders.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "scan/filesystem_adapter.h"
#include "scan/scan_task.h"

namespace brivane {

// iOS device backups: listed, never selected by default.
class MobileBackupsScanTask : public ScanTask {
  public:
    explicit MobileBackupsScanTask(bool isResultAutoselectable = false,
                                   FilesystemAdapter& adapter = DefaultFilesystemAdapter::shared());

    std::string name() const override;
    bool isResultAutoselectable() const override { return isResultAutoselectable_; }
    std::vector<ScanItem> scan(const ScanProgress& progress) override;

    // "Device Name" of the backup's Info.plist; none on any failure.
    static std::optional<std::string> deviceName(const platform::FileURL& backup);

  private:
    bool isResultAutoselectable_;
    FilesystemAdapter& adapter_;
};

class SandboxContainerCachesScanTask : public ScanTask {
  public:
    explicit SandboxContainerCachesScanTask(
        std::string containersRoot,
        FilesystemAdapter& adapter = DefaultFilesystemAdapter::shared());

    std::string name() const override;
    std::vector<ScanItem> scan(const ScanProgress& progress) override;

    std::string containersRoot;

  private:
    FilesystemAdapter& adapter_;
};

// What the privileged helper reports of a folder this user cannot read.
struct PrivilegedDirectoryInspection {
    std::int64_t totalBytes = 0;
    std::int64_t itemCount = 0;
    bool helperUnavailable = false;
};
// The helper's inspection of a path, with the reason it is asked for.
using PrivilegedDirectoryInspector = std::function<PrivilegedDirectoryInspection(
    const std::string& path, const std::string& reason)>;
// Until the applications' privileged client is plugged in: the helper is unavailable.
PrivilegedDirectoryInspection unavailablePrivilegedInspection(const std::string& path,
                                                              const std::string& reason);
// How the process's junk scans reach the helper: the application plugs in its helper
// client at start. Each scan takes an inspector of its own from the factory, so one may
// keep what it learnt (whether the helper is registered) for that scan alone. Without a
// factory, or with an empty one, the helper is unavailable.
using PrivilegedDirectoryInspectorFactory = std::function<PrivilegedDirectoryInspector()>;
void setPrivilegedDirectoryInspectorFactory(PrivilegedDirectoryInspectorFactory factory);
PrivilegedDirectoryInspector makePrivilegedDirectoryInspector();

class SystemCacheScanTask : public ScanTask {
  public:
    struct Target {
        std::string path;  // a system location, under the system root
        bool measureAsOneItem = false;
        std::string note;
    };
    struct SensitivePrefix {
        std::string prefix;
        std::string note;
    };
    using ReadabilityCheck = std::function<bool(const std::string& path)>;

    static constexpr std::chrono::seconds kFolderDeadline{10};

    explicit SystemCacheScanTask(
        PrivilegedDirectoryInspector inspector = unavailablePrivilegedInspection,
        FilesystemAdapter& adapter = DefaultFilesystemAdapter::shared(),
        ReadabilityCheck isReadable = {});

    static const std::vector<Target>& targets();
    static const std::vector<SensitivePrefix>& sensitivePrefixes();
    static bool isSensitiveCacheName(const std::string& name);

    std::string name() const override;
    std::vector<ScanItem> scan(const ScanProgress& progress) override;
    // Its own findings as they stand: the predicates are not asked.
    std::vector<ScanItem> scanApplyingPredicates(const ScanProgress& progress,
                                                 const ScanPredicates& predicates) override;

    std::int64_t measure(const platform::FileURL& folder, bool needsHelper, bool& helperUnavailable,
                         const ScanProgress& progress);
    ScanItem makeItem(const platform::FileURL& url, std::int64_t size, bool needsHelper) const;

  private:
    PrivilegedDirectoryInspector inspector_;
    FilesystemAdapter& adapter_;
    ReadabilityCheck isReadable_;
};

class TrashScanTask : public ScanTask {
  public:
    explicit TrashScanTask(FilesystemAdapter& adapter = DefaultFilesystemAdapter::shared());

    std::string name() const override;
    // The home Trash as "System Trash", every other volume's as "Mounted Volume Trash".
    std::vector<ScanItem> scan(const ScanProgress& progress) override;
    // Every predicate but the size floor: an empty file is in the Trash like any other.
    std::vector<ScanItem> scanApplyingPredicates(const ScanProgress& progress,
                                                 const ScanPredicates& predicates) override;
    std::vector<ScanItem> scanTrashFolder(const std::string& folder, const std::string& category,
                                          const ScanProgress& progress);

  private:
    FilesystemAdapter& adapter_;
};

}  // namespace brivane
