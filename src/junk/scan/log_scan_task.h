// Old log files and crash reports in the user's and the system's log folders. Each top-
// level entry of a log folder whose files are all old enough is one finding; a folder
// that also holds recent logs (or anything not counted) is never offered whole: its old
// files, and its subfolders that are old throughout, are offered one by one, so every
// finding's size is what removing it frees.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "junk/model/log_age_rule.h"
#include "platform/core/clock.h"
#include "scan/knowledge_base.h"
#include "scan/scan_task.h"

namespace brivane {

class LogScanTask : public ScanTask {
  public:
    static constexpr std::chrono::seconds kCrashReportMinimumAge = brivane::kCrashReportMinimumAge;
    static constexpr std::chrono::seconds kLogFileMinimumAge = brivane::kLogFileMinimumAge;

    explicit LogScanTask(const KnowledgeBase& knowledgeBase = KnowledgeBase::shared());

    std::string name() const override;
    std::vector<ScanItem> scan(const ScanProgress& progress) override;

    // The knowledge base's log folders and the two fixed ones, tilde-expanded and
    // standardised, each once; a folder inside another is left to the outer one's walk
    // so no file is counted twice.
    std::vector<std::string> roots() const;

    // Whether one file counts as old: the age rule the removal applies too.
    static bool countsByAge(std::string_view path, platform::WallTime modified,
                            platform::WallTime now);

  private:
    const KnowledgeBase& knowledgeBase_;
};

}  // namespace brivane
