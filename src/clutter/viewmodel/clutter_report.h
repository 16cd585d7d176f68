// The result of one clutter scan as the clutter screens hold it, and the view model's
// scan state.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "clutter/model/clutter_file_item.h"
#include "clutter/viewmodel/clutter_vocabulary.h"
#include "platform/core/clock.h"
#include "platform/core/file_url.h"

namespace brivane {

struct ClutterReport {
    platform::WallTime generatedAt = platform::WallTime::min();
    std::vector<ClutterFileItem> largeOldFiles;
    std::vector<ClutterFileItem> duplicates;
    std::vector<ClutterFileItem> similarImages;
    std::vector<ClutterFileItem> downloads;
    bool wasTruncated = false;
    // How the walks behind each list read the scope.
    ClutterListReads reads;

    static const ClutterReport& empty();
    static ClutterReport fromOutput(const ClutterScanOutput& output);

    const std::vector<ClutterFileItem>& items(ClutterManagerCategory category) const;
    // The result of the walks behind the category's list.
    const platform::FolderTreeWalkResult& read(ClutterManagerCategory category) const;
    // The four lists in order, each standardised path once (its first occurrence).
    std::vector<ClutterFileItem> allItems() const;
    std::int64_t totalSize(ClutterManagerCategory category) const;
    // A copy without the items whose standardised path is among those of `urls`.
    ClutterReport removing(const std::set<platform::FileURL>& urls) const;
    // What removing the duplicates would free: in every group of copies, each copy but
    // the one kept. A copy listed alone frees nothing, since it is the only one.
    std::int64_t removableDuplicateBytes() const;

    bool operator==(const ClutterReport&) const = default;
};

// The bytes removing every member of a duplicate group but the one the smart rule keeps
// frees: none for a member whose file has other names. What the group's row shows and
// removableDuplicateBytes() adds up.
std::int64_t duplicateGroupFreedBytes(const std::vector<const ClutterFileItem*>& group);

// A group of copies (duplicates or similar photos) that a removal would take whole: the
// name of its first file, how many files it holds and the bytes removing them frees.
struct ClutterLastCopyGroup {
    std::string name;
    int count = 0;
    std::int64_t bytes = 0;
    // The standardised paths of its files.
    std::vector<std::string> paths;
    bool operator==(const ClutterLastCopyGroup&) const = default;
};
// The duplicate and similar-photo groups of `report` whose every file is among `removing`,
// in report order: after such a removal no copy of them would be left. The one rule for
// every path that removes copies (the clutter page and Smart Care), asked about first.
std::vector<ClutterLastCopyGroup> groupsLosingEveryCopy(
    const ClutterReport& report, const std::set<platform::FileURL>& removing);
// What those groups hold together, the figure their question shows.
std::int64_t lastCopyBytes(const std::vector<ClutterLastCopyGroup>& groups);

// "Remove %@ of unneeded file copies to save space." with removableDuplicateBytes().
std::string duplicatesFoundSubtitle(const ClutterReport& report);

// For a list whose walks could not read some folders: "3 folders could not be read;
// files in them are not listed."; none otherwise.
std::optional<std::string> unreadableFoldersNote(const ClutterReport& report,
                                                 ClutterManagerCategory category);

struct ClutterState {
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    struct Preparing {
        bool operator==(const Preparing&) const = default;
    };
    struct Scanning {
        std::string activePath;
        bool operator==(const Scanning&) const = default;
    };
    struct Review {
        bool operator==(const Review&) const = default;
    };
    struct Failed {
        std::string message;
        bool operator==(const Failed&) const = default;
    };
    struct Cancelled {
        bool operator==(const Cancelled&) const = default;
    };
    std::variant<Idle, Preparing, Scanning, Review, Failed, Cancelled> value;

    static ClutterState idle() { return {Idle{}}; }
    static ClutterState preparing() { return {Preparing{}}; }
    static ClutterState scanning(std::string path) { return {Scanning{std::move(path)}}; }
    static ClutterState review() { return {Review{}}; }
    static ClutterState failed(std::string message) { return {Failed{std::move(message)}}; }
    static ClutterState cancelled() { return {Cancelled{}}; }

    template <class Case>
    bool is() const {
        return std::holds_alternative<Case>(value);
    }
    bool operator==(const ClutterState&) const = default;
};

}  // namespace brivane
