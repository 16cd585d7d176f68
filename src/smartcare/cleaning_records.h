// The records of one module's Smart Care clean: live progress, the cleaning-log rows, the
// action's result, the box through which progress crosses threads, and the error of a
// scan that ran out of time.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "helper/model/performance_task_kind.h"
#include "junk/model/junk_removal_execution_report.h"
#include "platform/core/error.h"
#include "platform/core/file_url.h"
#include "platform/core/uuid.h"

namespace brivane {

struct FileIcon {
    platform::FileURL url;
    bool operator==(const FileIcon&) const = default;
};
struct SymbolIcon {
    std::string name;
    bool operator==(const SymbolIcon&) const = default;
};
struct ModuleAssetIcon {
    std::string name;
    bool operator==(const ModuleAssetIcon&) const = default;
};
struct TaskKindIcon {
    PerformanceTaskKind kind = PerformanceTaskKind::releaseRAM;
    bool operator==(const TaskKindIcon&) const = default;
};

using CleaningIconHint = std::variant<FileIcon, SymbolIcon, ModuleAssetIcon, TaskKindIcon>;

struct CleaningProgress {
    enum class Case { working, idle, completed };
    Case kind = Case::idle;
    std::string itemName;
    std::int64_t itemSize = 0;
    CleaningIconHint iconHint;

    static CleaningProgress working(std::string name, std::int64_t size, CleaningIconHint icon) {
        return {Case::working, std::move(name), size, std::move(icon)};
    }
    static CleaningProgress idle() { return {}; }
    static CleaningProgress completed() { return {Case::completed, {}, 0, {}}; }

    bool operator==(const CleaningProgress&) const = default;
};

struct CleaningOutcome {
    enum class Case { failed, skipped, success, info };
    Case kind = Case::success;
    // The reason of a failure (always present), or the optional detail of a skip.
    std::optional<std::string> text;

    static CleaningOutcome failed(std::string reason) { return {Case::failed, std::move(reason)}; }
    static CleaningOutcome skipped(std::optional<std::string> detail = std::nullopt) {
        return {Case::skipped, std::move(detail)};
    }
    static CleaningOutcome success() { return {Case::success, std::nullopt}; }
    static CleaningOutcome info() { return {Case::info, std::nullopt}; }

    bool operator==(const CleaningOutcome&) const = default;
};

struct CleaningLogEntry {
    platform::Uuid id = platform::Uuid::random();
    CleaningIconHint iconHint;
    std::string name;
    std::string detail;
    CleaningOutcome outcome;

    bool operator==(const CleaningLogEntry&) const = default;
};

struct SmartCareRunResult {
    std::int64_t processedCount = 0;
    std::int64_t processedSize = 0;
    std::string resultLine2;
    std::optional<JunkRemovalTerminationReason> terminationReason;
    std::int64_t failedCount = 0;
    std::int64_t skippedCount = 0;
    // A dry run: the counts say what would have been done; nothing was.
    bool dryRun = false;
    // Of the processed items, the Trash's contents, emptied for good.
    std::int64_t trashCount = 0;
    std::int64_t trashSize = 0;

    // Zero counts and "Completed".
    static SmartCareRunResult emptyCompleted();

    bool operator==(const SmartCareRunResult&) const = default;
};

// Holds only the newest progress not yet taken; any thread may post.
class SmartCareProgressBox {
  public:
    void post(CleaningProgress progress);
    std::optional<CleaningProgress> takePending();

  private:
    std::mutex lock_;
    std::optional<CleaningProgress> pending_;
};

class ScanTimeoutError : public Error {
  public:
    explicit ScanTimeoutError(std::string moduleName);
    const std::string& moduleName() const { return moduleName_; }

  private:
    std::string moduleName_;
};

}  // namespace brivane
