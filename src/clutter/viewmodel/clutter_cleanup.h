// The removal run of the clutter page as the cleanup card shows it, and the move of one
// finding to the Trash behind the guard, the dry-run switch and a re-check that the file
// is still the one the scan found.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clutter/model/clutter_file_item.h"
#include "clutter/viewmodel/clutter_report.h"
#include "clutter/viewmodel/clutter_vocabulary.h"
#include "platform/core/file_url.h"
#include "platform/fs/trash.h"

namespace brivane {

struct ClutterCleanupPresentation {
    struct Phase {
        // `confirming`: the run would leave a group of copies with none, and waits for
        // the user to say so before its countdown starts.
        enum class Kind { confirming, preparing, running, completed, completedWithErrors };
        Kind kind = Kind::preparing;
        int secondsLeft = 0;  // read for preparing only

        static Phase confirming() { return {Kind::confirming, 0}; }
        static Phase preparing(int seconds) { return {Kind::preparing, seconds}; }
        static Phase running() { return {Kind::running, 0}; }
        static Phase completed() { return {Kind::completed, 0}; }
        static Phase completedWithErrors() { return {Kind::completedWithErrors, 0}; }
        bool isFinished() const {
            return kind == Kind::completed || kind == Kind::completedWithErrors;
        }
        bool operator==(const Phase& other) const {
            return kind == other.kind &&
                   (kind != Kind::preparing || secondsLeft == other.secondsLeft);
        }
    };

    struct Outcome {
        platform::FileURL id;
        std::string name;
        std::string parentDisplayName;
        std::int64_t size = 0;
        bool success = false;
        std::optional<std::string> error;
        bool operator==(const Outcome&) const = default;
    };

    Phase phase;
    int totalItems = 0;
    int processedItems = 0;
    std::int64_t totalBytes = 0;
    std::int64_t processedBytes = 0;
    std::vector<Outcome> outcomes;
    std::optional<std::string> currentItemName;
    ClutterManagerCategory category = ClutterManagerCategory::largeOldFiles;
    // The dry-run switch as the run started: every move then only pretends.
    bool isDryRun = false;
    // The groups of copies the run takes whole, in report order; the run asks first.
    std::vector<ClutterLastCopyGroup> lastCopyGroups;

    int failedCount() const;
    int removedCount() const;
    bool operator==(const ClutterCleanupPresentation&) const = default;
};

// The error of a finding skipped as non-regenerable data; fixed, never translated.
inline constexpr std::string_view kClutterProtectedSkipText = "受保护:不可再生数据,已跳过";

// What a file was when the user started the removal: the run moves it only while it
// is still that file.
struct ClutterFileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t byteSize = 0;
    std::int64_t allocatedSize = 0;
    bool isSymbolicLink = false;
    bool operator==(const ClutterFileIdentity&) const = default;
};

// The identity of the item at its path, links not followed; none when it cannot be read.
std::optional<ClutterFileIdentity> readClutterFileIdentity(const platform::FileURL& url);

// Moves the file at the path to the Trash while it is still the entry `checked`.
using ClutterTrashMover = std::function<platform::TrashResult(
    const std::string& path, const platform::ExpectedEntry& checked)>;

// Moves one finding to the Trash, from any thread; never throws. Refuses protected
// content, and (before a dry run reports success or a move happens) anything that is
// not still the file `expected` describes — same device, inode and size, not a link,
// of a size the scan found — or that no longer lies inside `scopeRoot`.
ClutterCleanupPresentation::Outcome trashClutterItem(
    const ClutterFileItem& item, const std::optional<ClutterFileIdentity>& expected,
    const platform::FileURL& scopeRoot, const ClutterTrashMover& mover);

}  // namespace brivane
