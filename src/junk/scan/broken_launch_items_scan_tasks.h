// Launch registrations that can no longer start anything: launchd property lists whose
// program is gone, and legacy startup items without their parameter list or executable.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/plist/plist_value.h"
#include "scan/filesystem_adapter.h"
#include "scan/scan_task.h"

namespace brivane {

class BrokenLaunchdAgentsItemsScanTask : public ScanTask {
  public:
    // Folder paths, "~" allowed; system folders already under the system root.
    explicit BrokenLaunchdAgentsItemsScanTask(std::vector<std::string> scanRoots);

    // "~/Library/LaunchAgents", "/Library/LaunchAgents", "/Library/LaunchDaemons".
    static std::vector<std::string> defaultScanRoots();

    std::string name() const override;
    std::vector<ScanItem> scan(const ScanProgress& progress) override;

    // The program a launchd plist starts: a non-empty "Program", else the first element
    // of "ProgramArguments" when that is an array of strings.
    static std::optional<std::string> launchdProgramPath(const platform::PlistDictionary& plist);
    // "Label" of the plist read again; none when it cannot be read or is not a string.
    static std::optional<std::string> launchdLabel(const std::string& plistPath);

    std::vector<std::string> scanRoots;
};

class BrokenStartupItemsScanTask : public ScanTask {
  public:
    explicit BrokenStartupItemsScanTask(
        std::vector<std::string> scanRoots,
        FilesystemAdapter& adapter = DefaultFilesystemAdapter::shared());

    // "/Library/StartupItems".
    static std::vector<std::string> defaultScanRoots();

    std::string name() const override;
    std::vector<ScanItem> scan(const ScanProgress& progress) override;

    // Missing "StartupParameters.plist", missing executable (named like the folder), or
    // a parameter list that cannot be read or parsed.
    static bool isBrokenStartupItem(const std::string& folder);

    std::vector<std::string> scanRoots;

  private:
    FilesystemAdapter& adapter_;
};

}  // namespace brivane
