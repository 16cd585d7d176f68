// One finding of a scan task: a path with its size, where it sits in the findings tree
// and whether it starts out selected. Its identity is its standardised path alone.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/core/file_url.h"
#include "scan/removal_classification.h"

namespace brivane {

enum class PredicateResult : std::uint8_t {
    accept,
    reject,
    softReject,
};

struct ScanItem {
    platform::FileURL url;
    std::int64_t size = 0;
    // The size stopped short of the whole (a time budget ran out), so it is a lower
    // bound and must not be shown as the full size. Not part of the persisted record.
    bool isSizePartial = false;
    // The names the file has. While another remains, removing this one frees nothing, so
    // its size is not counted as freed. Not part of the persisted record.
    std::uint64_t linkCount = 1;
    std::string group;
    std::string category;
    std::optional<std::string> subCategory;
    bool isDefaultSelected = false;
    PredicateResult predicateResult = PredicateResult::accept;
    std::optional<std::string> displayName;
    std::optional<platform::FileURL> containerURL;
    std::optional<std::string> semanticCategory;
    std::optional<std::string> semanticValue;
    bool requiresPrivilegedRemoval = false;
    std::optional<RemovalClassification> classification;

    // The standardised URL: what identifies the item.
    platform::FileURL id() const;
    // The bytes removing the item frees.
    std::int64_t freedBytes() const { return linkCount > 1 ? 0 : size; }

    // Items naming the same standardised path are equal, whatever else differs.
    bool operator==(const ScanItem& other) const;
};

}  // namespace brivane

template <>
struct std::hash<brivane::ScanItem> {
    std::size_t operator()(const brivane::ScanItem& item) const noexcept;
};
