// Findings for the clutter view-model tests.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "clutter/model/clutter_file_item.h"
#include "platform/core/clock.h"
#include "platform/core/file_url.h"

namespace brivane::testing {

// Gives times exactly 24 hours apart, so a larger number is a later file and equal numbers are a
// tie.
inline platform::WallTime dayNumber(int day) {
    return platform::WallTime{} + std::chrono::hours(24 * (20000 + day));
}

inline ClutterFileItem clutterItem(const std::string& path, std::int64_t size = 1000,
                                   ClutterFileKind kind = ClutterFileKind::duplicate,
                                   std::optional<platform::WallTime> modified = std::nullopt,
                                   std::optional<std::string> subCategory = std::nullopt) {
    ClutterFileItem item;
    item.url = platform::FileURL(path);
    // The id is the URL, so two items with one path share an id.
    item.id = item.url;
    item.size = size;
    item.kind = kind;
    item.modifiedAt = modified;
    item.subCategory = std::move(subCategory);
    // Reads the member because the parameter was moved from just above. "s_1" sets the flag; "e_1"
    // or no group leaves it false.
    item.isSuspicious = item.subCategory && item.subCategory->starts_with("s_");
    item.category = "Downloads";
    return item;
}

}  // namespace brivane::testing
