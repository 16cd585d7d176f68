/*
 * Ranks the copies of a duplicate group to pick the one to keep, and reads copy numbers out of
 * file names. Each item is first reduced to a RankKey, and precedes compares two keys field by
 * field. sortByRetentionRank builds the keys once per item and sorts indices over them, while
 * retentionPrecedes builds two keys on every call. retainedDuplicateURL takes the front of that
 * sort, so both agree on the winner.
 */
#include "clutter/duplicates/duplicate_retention_rank.h"

#include <algorithm>
#include <charconv>
#include <numeric>
#include <string>

#include "clutter/duplicates/grapheme_clusters.h"
#include "platform/text/regex.h"
#include "platform/text/text.h"

namespace brivane {

namespace {

struct RankKey {
    std::optional<platform::WallTime> date;
    bool hasOtherNames = false;
    std::size_t nameLength = 0;
    std::size_t depth = 0;
    std::string path;  // composed, so canonically equal texts compare equal
    std::string absolute;
};

// Depth counts the root and each non-empty path component, the file name included:
// "/Users/a/x.txt" gives 4, and doubled slashes add nothing. Name length is in grapheme clusters,
// so an accented letter counts once however it is encoded.
RankKey rankKey(const ClutterDuplicateItem& item) {
    RankKey key;
    key.date = item.modifiedAt;
    key.hasOtherNames = item.hasOtherNames();
    key.nameLength = graphemeCount(item.url.lastPathComponent());
    const std::string& path = item.url.path();
    key.depth = 1;  // the root folder counts as one component
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            ++key.depth;
        start = end + 1;
    }
    key.path = platform::normalizeNFC(path);
    key.absolute = platform::normalizeNFC(item.url.absoluteString());
    return key;
}

bool precedes(const RankKey& a, const RankKey& b) {
    // Needs both dates. With one missing, or both equal, the later rules decide; this skipping is
    // what can make the order cyclic in a partly dated list.
    if (a.date && b.date && *a.date != *b.date)
        return *a.date > *b.date;
    // Removing a copy whose file keeps another name frees nothing, so it is the one kept.
    if (a.hasOtherNames != b.hasOtherNames)
        return a.hasOtherNames;
    if (a.nameLength != b.nameLength)
        return a.nameLength < b.nameLength;
    if (a.depth != b.depth)
        return a.depth < b.depth;
    if (a.path != b.path)
        return a.path < b.path;
    return a.absolute < b.absolute;
}

// Accepts the text only when all of it is a number from 0 up. A number too large for 64 bits is
// refused as an error rather than wrapped, and a leading minus, which from_chars would take, fails
// the sign test.
std::optional<std::int64_t> readDecimal(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || value < 0)
        return std::nullopt;
    return value;
}

std::string_view trimmed(std::string_view text, std::string_view characters) {
    while (!text.empty() && characters.find(text.front()) != std::string_view::npos)
        text.remove_prefix(1);
    while (!text.empty() && characters.find(text.back()) != std::string_view::npos)
        text.remove_suffix(1);
    return text;
}

}  // namespace

bool retentionPrecedes(const ClutterDuplicateItem& a, const ClutterDuplicateItem& b) {
    return precedes(rankKey(a), rankKey(b));
}

void sortByRetentionRank(std::vector<ClutterDuplicateItem>& items) {
    if (items.size() < 2)
        return;
    std::vector<RankKey> keys;
    keys.reserve(items.size());
    for (const ClutterDuplicateItem& item : items)
        keys.push_back(rankKey(item));
    std::vector<std::size_t> order(items.size());
    // Indices are sorted instead of items, so each key stays matched to its item by position.
    std::iota(order.begin(), order.end(), 0);

    const bool allDated =
        std::all_of(keys.begin(), keys.end(), [](const auto& k) { return k.date.has_value(); });
    const bool noneDated =
        std::none_of(keys.begin(), keys.end(), [](const auto& k) { return k.date.has_value(); });
    if (allDated || noneDated) {
        // A plain lexicographic order: the pairwise test is a strict weak order here.
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return precedes(keys[a], keys[b]); });
    } else {
        // A cycle in numbers: a is newest with a name of 9, b is older with a name of 3, c has no
        // date and a name of 6. Then a precedes b by date, b precedes c and c precedes a by name,
        // so each wins once and the path decides. Without a cycle the counts are all distinct
        // unless items tie completely. The work grows with the square of the list.
        std::vector<std::size_t> wins(items.size(), 0);
        for (std::size_t a = 0; a < items.size(); ++a) {
            for (std::size_t b = 0; b < items.size(); ++b) {
                if (a != b && precedes(keys[a], keys[b]))
                    ++wins[a];
            }
        }
        // Compares fixed counts and then texts, which is a strict weak order even when precedes is
        // not; std::stable_sort given a cyclic test would be undefined behaviour.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            if (wins[a] != wins[b])
                return wins[a] > wins[b];
            if (keys[a].path != keys[b].path)
                return keys[a].path < keys[b].path;
            return keys[a].absolute < keys[b].absolute;
        });
    }
    std::vector<ClutterDuplicateItem> sorted;
    sorted.reserve(items.size());
    for (const std::size_t index : order)
        sorted.push_back(std::move(items[index]));
    items = std::move(sorted);
}

platform::FileURL retainedDuplicateURL(const std::vector<ClutterDuplicateItem>& items) {
    if (items.size() == 1)
        return items.front().url;
    std::vector<ClutterDuplicateItem> copy = items;
    // Sorts a copy because the list is const; front() then relies on the list not being empty.
    sortByRetentionRank(copy);
    return copy.front().url;
}

std::int64_t copySuffixNumber(std::string_view fileName) {
    static const platform::Regex parenthesized = platform::Regex::compile(R"( *\((\d+)\) *$)");
    static const platform::Regex spaced = platform::Regex::compile(R"( (\d+)$)");
    static const platform::Regex copyNumber =
        platform::Regex::compile(R"( copy (\d+)$)", platform::RegexOptions::caseInsensitive);

    const std::size_t dot = fileName.rfind('.');
    // Cuts only the last extension, so "a.tar.gz" leaves "a.tar". A name whose only dot comes
    // first, such as ".profile", is kept whole.
    const std::string stem(dot == std::string_view::npos || dot == 0 ? fileName
                                                                     : fileName.substr(0, dot));
    if (const auto match = parenthesized.firstMatch(stem)) {
        if (const auto value = readDecimal(trimmed(*match->group(stem), " ()")))
            return *value;
    }
    if (const auto match = spaced.firstMatch(stem)) {
        if (const auto value = readDecimal(trimmed(*match->group(stem), " \t\n\r"));
            value && *value < 100)
            return *value;
    }
    if (platform::lowercased(stem).ends_with("copy") || stem.ends_with("\u526F\u672C"))
        return 1;
    // Reached mainly by numbers the spaced pattern turned down: "report copy 3" has already
    // returned 3 there, while "report copy 120" comes here, loses its "copy" in whatever case, and
    // gives 120. A number that overflows gives 0.
    if (const auto match = copyNumber.firstMatch(stem)) {
        std::string text = *match->group(stem);
        std::string withoutCopy;
        for (std::size_t i = 0; i < text.size();) {
            if (i + 4 <= text.size() && platform::lowercased(text.substr(i, 4)) == "copy") {
                i += 4;
            } else {
                withoutCopy += text[i++];
            }
        }
        return readDecimal(trimmed(withoutCopy, " \t\n\r")).value_or(0);
    }
    return 0;
}

}  // namespace brivane
