// The junk scan task for what Xcode and the developer tools leave behind: derived data,
// device support, archives, device logs and the tools' caches, each entry of a fixed
// list of folders one finding. Derived data is selected once it has gone untouched for
// two days; the rest follows its folder's default.
#pragma once

#include <chrono>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "scan/filesystem_adapter.h"
#include "scan/scan_task.h"

namespace brivane {

class XcodeScanTask : public ScanTask {
  public:
    enum class TargetMode {
        directChildren,
    };
    struct StaleByDaysSinceModified {
        double days = 0;
        bool operator==(const StaleByDaysSinceModified&) const = default;
    };
    struct UseTargetDefault {
        bool operator==(const UseTargetDefault&) const = default;
    };
    using PerItemSelectionRule = std::variant<StaleByDaysSinceModified, UseTargetDefault>;

    struct Target {
        std::string path;      // "~" for the home folder
        std::string category;  // the display name, the findings' sub-category
        bool defaultSelected = false;
        TargetMode mode = TargetMode::directChildren;
        std::set<std::string> excludedChildNames;
        PerItemSelectionRule perItemRule = UseTargetDefault{};
    };

    static constexpr std::chrono::seconds kEntryDeadline{10};

    explicit XcodeScanTask(std::vector<Target> targets = defaultTargets(),
                           FilesystemAdapter& adapter = DefaultFilesystemAdapter::shared());

    static std::vector<Target> defaultTargets();

    std::string name() const override;
    std::vector<ScanItem> scan(const ScanProgress& progress) override;

    // The entries directly inside the folder, hidden ones left out; none when it cannot
    // be listed.
    static std::optional<std::vector<std::string>> urlsForTarget(const Target& target,
                                                                 const std::string& folder);
    static bool defaultSelection(const std::string& path, const Target& target);

    std::vector<Target> targets;

  private:
    FilesystemAdapter& adapter_;
};

std::string_view rawValue(XcodeScanTask::TargetMode mode);

}  // namespace brivane
