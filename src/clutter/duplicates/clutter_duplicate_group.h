// Files that share their content, as one group with one copy to keep: the exact and
// suspicious duplicates, and the images whose pixels are identical.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/digest.h"
#include "platform/core/file_url.h"
#include "platform/core/uuid.h"

namespace brivane {

struct FileStatus;

enum class ClutterDuplicateKind {
    exact,       // proven identical, byte for byte or pixel for pixel
    suspicious,  // same size, same folder, similar names; content not compared
};

std::string_view rawValue(ClutterDuplicateKind kind);
// Exactly "exact" or "suspicious", with case.
std::optional<ClutterDuplicateKind> duplicateKindFromRawValue(std::string_view raw);

struct ClutterDuplicateItem {
    platform::FileURL id;   // the same as url
    platform::FileURL url;  // standardised
    std::int64_t size = 0;  // bytes on disk, above 0
    std::optional<platform::WallTime> modifiedAt;
    std::optional<platform::WallTime> accessedAt;
    std::optional<platform::WallTime> createdAt;
    // The names the file has. The walk offers one of them, so while others remain
    // removing it frees nothing.
    std::uint64_t linkCount = 1;

    bool operator==(const ClutterDuplicateItem&) const = default;

    bool hasOtherNames() const { return linkCount > 1; }
    // The bytes removing this name frees: none while another name keeps the content.
    std::int64_t freedBytes() const { return hasOtherNames() ? 0 : size; }
};

struct ClutterDuplicateGroup {
    platform::Uuid id;
    platform::Sha256Digest contentHash{};
    std::vector<ClutterDuplicateItem> items;  // at least two, in the order found
    platform::FileURL retainedItemID;
    std::string category;
    ClutterDuplicateKind kind = ClutterDuplicateKind::exact;

    // The first member whose id is retainedItemID.
    std::optional<ClutterDuplicateItem> retainedItem() const;
    // The members a cleanup may remove. None when the kept member is missing: without
    // the copy to keep, removing the others could lose the content.
    std::vector<ClutterDuplicateItem> removableItems() const;
    // The space removing every removable member frees: a member whose file keeps
    // another name counts nothing.
    std::int64_t reclaimableBytes() const;
};

// The item for a regular file with a size on disk; none for folders, links, empty or
// missing files.
std::optional<ClutterDuplicateItem> makeDuplicateItem(const platform::FileURL& url);
// The same from a status the caller read of the entry itself.
std::optional<ClutterDuplicateItem> makeDuplicateItem(const platform::FileURL& url,
                                                      const FileStatus& status);

// The localized category of a group, decided by the folder of its first member.
std::string duplicateBucketCategory(const std::vector<ClutterDuplicateItem>& members);

}  // namespace brivane

template <>
struct std::hash<brivane::ClutterDuplicateItem> {
    std::size_t operator()(const brivane::ClutterDuplicateItem& item) const noexcept;
};
