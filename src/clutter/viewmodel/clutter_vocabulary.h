// The words the clutter view model and screens share: screens, categories, selection
// rules, sort keys, filters and buckets with their labels, and the pure tests that put
// one finding into a bucket, a file type or a duplicate class.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "clutter/model/clutter_file_item.h"
#include "platform/core/clock.h"
#include "platform/core/file_url.h"

namespace brivane {

enum class ClutterScreen { idle, scanning, review, detail, execution };
std::string_view rawValue(ClutterScreen screen);
// Exactly a raw value, letter case included.
std::optional<ClutterScreen> clutterScreenFromRawValue(std::string_view raw);

// The four result lists of a scan. A value with a title, so the manager's category rail
// can list it; the rail's subtitle is left at its default (none).
struct ClutterManagerCategory {
    enum class Case { largeOldFiles, duplicates, similarImages, downloads };
    Case value = Case::largeOldFiles;

    static const ClutterManagerCategory largeOldFiles;
    static const ClutterManagerCategory duplicates;
    static const ClutterManagerCategory similarImages;
    static const ClutterManagerCategory downloads;

    // The rail's title and the description under it in the manager's panes.
    std::string title() const;
    std::string summary() const;

    constexpr bool operator==(const ClutterManagerCategory&) const = default;
};

inline constexpr ClutterManagerCategory ClutterManagerCategory::largeOldFiles{Case::largeOldFiles};
inline constexpr ClutterManagerCategory ClutterManagerCategory::duplicates{Case::duplicates};
inline constexpr ClutterManagerCategory ClutterManagerCategory::similarImages{Case::similarImages};
inline constexpr ClutterManagerCategory ClutterManagerCategory::downloads{Case::downloads};

inline constexpr std::array<ClutterManagerCategory, 4> kAllClutterManagerCategories = {
    ClutterManagerCategory::largeOldFiles, ClutterManagerCategory::duplicates,
    ClutterManagerCategory::similarImages, ClutterManagerCategory::downloads};
inline std::string title(ClutterManagerCategory category) {
    return category.title();
}
inline std::string summary(ClutterManagerCategory category) {
    return category.summary();
}

enum class ClutterAutoSelectionRule { smart, latest, oldest, none };
inline constexpr std::array<ClutterAutoSelectionRule, 4> kAllClutterAutoSelectionRules = {
    ClutterAutoSelectionRule::smart, ClutterAutoSelectionRule::latest,
    ClutterAutoSelectionRule::oldest, ClutterAutoSelectionRule::none};
std::string_view rawValue(ClutterAutoSelectionRule rule);
std::string localizedLabel(ClutterAutoSelectionRule rule);

enum class ClutterSortOrder { size, name, date };
inline constexpr std::array<ClutterSortOrder, 3> kAllClutterSortOrders = {
    ClutterSortOrder::size, ClutterSortOrder::name, ClutterSortOrder::date};
std::string_view rawValue(ClutterSortOrder order);
std::string localizedLabel(ClutterSortOrder order);

enum class ClutterSortDirection { ascending, descending };
inline constexpr std::array<ClutterSortDirection, 2> kAllClutterSortDirections = {
    ClutterSortDirection::ascending, ClutterSortDirection::descending};
std::string_view rawValue(ClutterSortDirection direction);
std::string localizedLabel(ClutterSortDirection direction);

enum class ClutterSizeBucket { huge, medium, small };
inline constexpr std::array<ClutterSizeBucket, 3> kAllClutterSizeBuckets = {
    ClutterSizeBucket::huge, ClutterSizeBucket::medium, ClutterSizeBucket::small};
std::string_view rawValue(ClutterSizeBucket bucket);
std::string localizedLabel(ClutterSizeBucket bucket);
bool matches(ClutterSizeBucket bucket, const ClutterFileItem& item);

enum class ClutterDateBucket { year, sixMonths, month, recent };
inline constexpr std::array<ClutterDateBucket, 4> kAllClutterDateBuckets = {
    ClutterDateBucket::year, ClutterDateBucket::sixMonths, ClutterDateBucket::month,
    ClutterDateBucket::recent};
std::string_view rawValue(ClutterDateBucket bucket);
std::string localizedLabel(ClutterDateBucket bucket);
// An item without a modification date counts as modified `now`, so it is recent.
bool matches(ClutterDateBucket bucket, const ClutterFileItem& item, platform::WallTime now);

enum class ClutterDupCategory { all, applications, documents, images, media, other };
inline constexpr std::array<ClutterDupCategory, 6> kAllClutterDupCategories = {
    ClutterDupCategory::all,    ClutterDupCategory::applications, ClutterDupCategory::documents,
    ClutterDupCategory::images, ClutterDupCategory::media,        ClutterDupCategory::other};
std::string_view rawValue(ClutterDupCategory category);
std::string localizedLabel(ClutterDupCategory category);

enum class ClutterDupKindFilter { exact, suspicious, all };
inline constexpr std::array<ClutterDupKindFilter, 3> kAllClutterDupKindFilters = {
    ClutterDupKindFilter::exact, ClutterDupKindFilter::suspicious, ClutterDupKindFilter::all};
std::string_view rawValue(ClutterDupKindFilter filter);
std::string localizedLabel(ClutterDupKindFilter filter);
bool matches(ClutterDupKindFilter filter, const ClutterFileItem& item);

// The manager's filter: all, selected, or one type label, size bucket or date bucket.
struct ClutterManagerFilter {
    struct All {
        bool operator==(const All&) const = default;
    };
    struct Selected {
        bool operator==(const Selected&) const = default;
    };
    struct Type {
        std::string label;
        bool operator==(const Type&) const = default;
    };
    std::variant<All, Selected, Type, ClutterSizeBucket, ClutterDateBucket> value;

    static ClutterManagerFilter all() { return {All{}}; }
    static ClutterManagerFilter selected() { return {Selected{}}; }
    static ClutterManagerFilter type(std::string label) { return {Type{std::move(label)}}; }
    static ClutterManagerFilter size(ClutterSizeBucket bucket) { return {bucket}; }
    static ClutterManagerFilter date(ClutterDateBucket bucket) { return {bucket}; }

    bool operator==(const ClutterManagerFilter&) const = default;
};

const std::set<std::string>& clutterImageExtensions();
const std::set<std::string>& clutterApplicationExtensions();
const std::set<std::string>& clutterDocumentExtensions();
const std::set<std::string>& clutterMediaExtensions();

// The lower-cased path extension; empty for a name without one.
std::string lowercasedExtension(const platform::FileURL& url);
// "Archives", "Documents", "Video", "Images" or "Other", localized.
std::string fileTypeLabel(const platform::FileURL& url);
// Never `all`.
ClutterDupCategory dupCategory(const ClutterFileItem& item);
bool isImageFile(const ClutterFileItem& item);

// The standardised path of each URL, in the set's order.
std::vector<std::string> standardizedPaths(const std::set<platform::FileURL>& urls);

using ClutterSizeTotals = std::vector<std::pair<std::string, std::int64_t>>;
ClutterSizeTotals sizeTotalsByKey(
    const std::vector<std::pair<std::string, std::vector<ClutterFileItem>>>& groups);
// Largest total first, stably.
void sortByTotalDescending(ClutterSizeTotals& totals);
// Stable by modifiedAt, a missing date counting as the distant past; `laterFirst`
// picks the direction.
void sortByModificationDate(std::vector<ClutterFileItem>& items, bool laterFirst);
void sortItems(std::vector<ClutterFileItem>& items,
               const std::function<bool(const ClutterFileItem&, const ClutterFileItem&)>& before);

}  // namespace brivane

template <>
struct std::hash<brivane::ClutterManagerFilter> {
    // The case, then its payload; a bucket by its raw value.
    std::size_t operator()(const brivane::ClutterManagerFilter& filter) const noexcept;
};
