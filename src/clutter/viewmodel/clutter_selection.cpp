/*
 * Sorts findings into groups and decides which members of a group to pick for removal. A key is
 * worked out for each item, items with equal keys are collected, and a selection rule then returns
 * the URLs to select in a group. The functions take their items by const reference and return new
 * values, so the selection itself stays with the caller. The rules judge a list as one group, so a
 * mixed list has to be split by key first.
 */
#include "clutter/viewmodel/clutter_selection.h"

#include <algorithm>
#include <unordered_map>

#include "clutter/duplicates/duplicate_retention_rank.h"
#include "platform/text/regex.h"
#include "platform/text/text.h"

namespace brivane {

namespace {

// Keeps equal ids of different kinds apart: id 7 gives "dup-7" for a duplicate and "sim-7" for a
// similar image.
std::string_view kindPrefix(ClutterFileKind kind) {
    switch (kind) {
        case ClutterFileKind::largeOld:
            return "old-";
        case ClutterFileKind::duplicate:
            return "dup-";
        case ClutterFileKind::similarImage:
            return "sim-";
        case ClutterFileKind::download:
            break;
    }
    return "dl-";
}

// The copy marks taken off a name, each once and in this order.
const std::vector<platform::Regex>& copyMarkPatterns() {
    // Numbers come off before the word: "Report copy 2" loses " 2", then " copy", and ends as
    // "Report", while "Report 2 copy" keeps its 2 because the number patterns have already been
    // tried.
    static const std::vector<platform::Regex> patterns = {
        platform::Regex::compile(R"(\s*\(\d+\)$)"),
        platform::Regex::compile(R"(\s+\d+$)"),
        platform::Regex::compile(R"(-\d+$)"),
        platform::Regex::compile("\\s*副本$"),
        platform::Regex::compile(R"(\s*copy$)", platform::RegexOptions::caseInsensitive),
    };
    return patterns;
}

bool isEngineGroup(const ClutterFileItem& item) {
    return item.subCategory && !item.subCategory->empty();
}

bool sizesAllEqual(const std::vector<ClutterFileItem>& items) {
    return std::all_of(items.begin(), items.end(), [&](const ClutterFileItem& item) {
        return item.size == items.front().size;
    });
}

}  // namespace

std::string duplicateNameKey(const platform::FileURL& url) {
    std::string name = url.deletingPathExtension().lastPathComponent();
    for (const platform::Regex& pattern : copyMarkPatterns()) {
        if (const auto match = pattern.firstMatch(name)) {
            const platform::TextRange range = match->range();
            // Later patterns see the shortened name, since each is anchored to its end.
            name.erase(range.location, range.length);
        }
    }
    // The extension stays in the key, so a.pdf and a.txt are kept apart; a name without an
    // extension ends in a dot.
    return platform::lowercased(name) + "." + platform::lowercased(url.pathExtension());
}

std::string groupKey(const ClutterFileItem& item) {
    if (isEngineGroup(item))
        return std::string(kindPrefix(item.kind)) + *item.subCategory;
    switch (item.kind) {
        case ClutterFileKind::duplicate:
            return duplicateNameKey(item.url);
        // The path makes the key the file's own, so images the engine did not group are not lumped
        // together.
        case ClutterFileKind::similarImage:
            return "sim-ungrouped-" + item.url.path();
        case ClutterFileKind::largeOld:
        case ClutterFileKind::download:
            break;
    }
    return item.category;
}

ClutterItemGroups groupItemsByKey(const std::vector<ClutterFileItem>& items) {
    ClutterItemGroups groups;
    std::unordered_map<std::string, std::size_t> positions;
    for (const ClutterFileItem& item : items) {
        std::string key = groupKey(item);
        // The map holds indexes, not pointers, because groups may reallocate as it grows. For keys
        // a, b, a the third emplace inserts nothing and returns index 0, so the item joins the
        // first group.
        const auto [found, inserted] = positions.emplace(key, groups.size());
        if (inserted)
            groups.emplace_back(std::move(key), std::vector<ClutterFileItem>{});
        groups[found->second].second.push_back(item);
    }
    return groups;
}

std::vector<platform::FileURL> smartSelectionURLs(const std::vector<ClutterFileItem>& items) {
    std::vector<platform::FileURL> urls;
    if (items.empty())
        return urls;
    // The first member's flag decides for the whole list.
    if (items.front().isSuspicious) {
        std::vector<ClutterDuplicateItem> members;
        members.reserve(items.size());
        for (const ClutterFileItem& item : items) {
            const platform::FileURL url(platform::standardizePath(item.url.path()));
            members.push_back(
                ClutterDuplicateItem{url, url, item.size, item.modifiedAt, {}, {}, item.linkCount});
        }
        const platform::FileURL kept = retainedDuplicateURL(members);
        for (const ClutterFileItem& item : items) {
            if (!(item.url == kept))
                urls.push_back(item.url);
        }
        return urls;
    }
    for (const ClutterFileItem& item : items) {
        if (item.isDefaultSelected)
            urls.push_back(item.url);
    }
    return urls;
}

// Works backwards from the smart selection: the kept file is the member missing from it, and a
// second missing member ends the search without an answer.
std::optional<platform::FileURL> smartKeptURL(const std::vector<ClutterFileItem>& items) {
    const std::vector<platform::FileURL> selected = smartSelectionURLs(items);
    const ClutterFileItem* kept = nullptr;
    for (const ClutterFileItem& item : items) {
        if (std::find(selected.begin(), selected.end(), item.url) != selected.end())
            continue;
        if (kept != nullptr)
            return std::nullopt;
        kept = &item;
    }
    if (kept == nullptr)
        return std::nullopt;
    return kept->url;
}

std::vector<platform::FileURL> ruleSelectionURLs(ClutterAutoSelectionRule rule,
                                                 const std::vector<ClutterFileItem>& items) {
    switch (rule) {
        case ClutterAutoSelectionRule::none:
            return {};
        case ClutterAutoSelectionRule::smart:
            return smartSelectionURLs(items);
        case ClutterAutoSelectionRule::latest:
        case ClutterAutoSelectionRule::oldest:
            break;
    }
    if (items.size() < 2)
        return {};
    // Only the engine's groups are copies for sure; a group by name alone is taken as
    // copies when the sizes agree, and a category's files are never copies.
    const ClutterFileItem& first = items.front();
    if (!isEngineGroup(first) &&
        (first.kind != ClutterFileKind::duplicate || !sizesAllEqual(items)))
        return {};
    std::vector<ClutterFileItem> ordered = items;
    sortByModificationDate(ordered, rule == ClutterAutoSelectionRule::latest);
    std::vector<platform::FileURL> urls;
    // Starts at 1 so that the file sorted first stays: of three copies two are picked, and the
    // sort decides which one is left.
    for (std::size_t i = 1; i < ordered.size(); ++i)
        urls.push_back(ordered[i].url);
    return urls;
}

}  // namespace brivane
