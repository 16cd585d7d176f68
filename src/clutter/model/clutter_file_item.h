// One clutter finding as the clutter screens keep it, what one clutter run returns,
// and the conversion of the shared scan findings into clutter findings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/file_url.h"
#include "platform/fs/folder_walk_result.h"
#include "scan/scan_item.h"

namespace brivane {

enum class ClutterFileKind {
    largeOld,
    duplicate,
    similarImage,
    download,
};

struct ClutterFileItem {
    platform::FileURL id;
    platform::FileURL url;
    std::int64_t size = 0;
    // The access date, else the modification date, else the creation date.
    std::optional<platform::WallTime> modifiedAt;
    std::string group;
    std::string category;
    ClutterFileKind kind = ClutterFileKind::largeOld;
    bool isDefaultSelected = false;
    std::optional<std::string> subCategory;  // never empty
    bool isSuspicious = false;               // subCategory begins with "s_"
    // The names the file has, as its scan task found (1 where the task does not say).
    std::uint64_t linkCount = 1;

    bool operator==(const ClutterFileItem&) const = default;

    // Another name keeps the content, so removing this one frees nothing.
    bool hasOtherNames() const { return linkCount > 1; }
    // The bytes removing the item frees.
    std::int64_t freedBytes() const { return hasOtherNames() ? 0 : size; }

    // The folder holding the item for people: "~ › Downloads", " › Volumes › Backup".
    std::string parentDisplayName() const;
};

// The results of the walks behind each list, as they came: the files in the folders a
// walk could not read are missing from its list.
struct ClutterListReads {
    platform::FolderTreeWalkResult largeOldFiles;
    platform::FolderTreeWalkResult duplicates;
    platform::FolderTreeWalkResult similarImages;
    platform::FolderTreeWalkResult downloads;

    bool operator==(const ClutterListReads&) const = default;
};

struct ClutterScanOutput {
    platform::WallTime generatedAt;
    std::vector<ClutterFileItem> largeOldFiles;  // each list largest first
    std::vector<ClutterFileItem> duplicates;
    std::vector<ClutterFileItem> similarImages;
    std::vector<ClutterFileItem> downloads;
    double elapsed = 0;
    std::int64_t totalItemsBeforeFilter = 0;
    bool wasTruncated = false;
    ClutterListReads reads;

    // The four lists as scan findings, for the scan-engine interface.
    std::vector<ScanItem> scanItems() const;
    // The items of the four lists, each path once (the first occurrence).
    std::vector<ClutterFileItem> uniqueItems() const;
};

// Up to this many items are converted one after another, beyond it in parallel.
inline constexpr std::size_t kClutterSerialConversionLimit = 255;

// One item per scan item, in the same order; dates are read from the files.
std::vector<ClutterFileItem> makeClutterFileItems(ClutterFileKind kind,
                                                  const std::vector<ScanItem>& items);

}  // namespace brivane

template <>
struct std::hash<brivane::ClutterFileItem> {
    std::size_t operator()(const brivane::ClutterFileItem& item) const noexcept;
};
