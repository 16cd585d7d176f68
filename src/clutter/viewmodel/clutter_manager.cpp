/*
 * Turns one category of a scan report into the sorted, filtered and searched list that a manager
 * window shows, and keeps selection and focus rows in step with it. derive() is the full pass: it
 * refills items_ with pointers into the report, narrows and sorts them in place, finds the focus
 * again, then has the rows rebuilt and signals a list change. Selection and focus changes normally
 * take a cheaper path that patches existing rows. Selection itself lives in the view model, so
 * edits are sent there and come back through its change signal. Name keys, search texts, totals
 * and menu entries are cached, and each cache must be dropped when the data it was made from
 * changes.
 */
#include "clutter/viewmodel/clutter_manager.h"

#include <algorithm>
#include <compare>
#include <cstdint>
#include <string_view>
#include <unordered_set>

#include "clutter/viewmodel/clutter_selection.h"
#include "clutter/viewmodel/clutter_view_model.h"
#include "platform/dispatch/concurrent_perform.h"
#include "platform/text/localization.h"
#include "platform/text/text.h"
#include "scan/byte_count_format.h"

namespace brivane {

using platform::L;
using platform::Lf;
using platform::Lpf;

// row.index is a position in the shown list, not the row's own place in its pane, since a member
// row may stand first yet point at item 7. An index outside the list leaves the text blank instead
// of reading past the end.
platform::RowCell ClutterItemRows::describe(const ClutterItemRow& row, int) const {
    platform::RowCell cell;
    if (row.index >= 0 && row.index < static_cast<int>(manager_.filteredItems().size()))
        cell.text = manager_.itemAt(row.index).url.lastPathComponent();
    cell.check =
        row.selected ? platform::RowCheckState::checked : platform::RowCheckState::unchecked;
    cell.checkable = true;
    return cell;
}

// A group is titled by the item at row.index, which rebuildRows sets to the group's first shown
// item, so a new sort can change the title.
platform::RowCell ClutterGroupRows::describe(const ClutterGroupRow& row, int) const {
    platform::RowCell cell;
    if (row.index >= 0 && row.index < static_cast<int>(manager_.filteredItems().size()))
        cell.text = manager_.itemAt(row.index).url.lastPathComponent();
    // Zero is tested before equality, so a row with no members reads as unchecked, not checked.
    // With three members, 0 selected gives unchecked, 2 gives mixed and 3 gives checked.
    cell.check = row.selectedCount == 0           ? platform::RowCheckState::unchecked
                 : row.selectedCount == row.count ? platform::RowCheckState::checked
                                                  : platform::RowCheckState::mixed;
    return cell;
}

ClutterManager::ClutterManager(std::shared_ptr<ClutterViewModel> viewModel,
                               ClutterManagerCategory category, ClutterManagerOptions options)
    : viewModel_(std::move(viewModel)),
      options_(std::move(options)),
      category_(category),
      tableRows_(*this),
      groupRows_(*this),
      memberRows_(*this) {
    // The callback captures a bare this, so it must not run once the manager is gone; connection_
    // is held as a member for that link.
    connection_ = viewModel_->changed.connect(
        [this](ClutterViewModel::Property property) { onViewModel(static_cast<int>(property)); });
    // The first pass sets report_ and fills the rows, so the accessors have a list to read before
    // the view model has signalled anything.
    derive();
}

ClutterManager::~ClutterManager() = default;

// Caches are dropped in the first switch and the lists refreshed in the second. The order matters
// because derive() and refreshSelection() end by sending changed, and a listener that then asks
// for the totals must not get the old ones.
void ClutterManager::onViewModel(int value) {
    switch (static_cast<ClutterViewModel::Property>(value)) {
        case ClutterViewModel::Property::report:
        case ClutterViewModel::Property::all:
            filterRows_.reset();
            selectionTotals_.reset();
            break;
        // filterRows_ survives a selection change, because filterPaneRows() rewrites its selected
        // value on every later call.
        case ClutterViewModel::Property::selectedItemURLs:
            selectionTotals_.reset();
            break;
        default:
            break;
    }
    switch (static_cast<ClutterViewModel::Property>(value)) {
        case ClutterViewModel::Property::report:
        case ClutterViewModel::Property::all:
            derive();
            break;
        case ClutterViewModel::Property::selectedItemURLs:
            refreshSelection();
            break;
        default:
            break;
    }
}

// derive() reads this once per pass, so all items are judged against the same moment even if the
// pass takes a while.
platform::WallTime ClutterManager::now() const {
    return fixedNow_.value_or(platform::wallNow());
}

// Decides between the two layouts: groupRows_ with memberRows_ when true, tableRows_ alone when
// false. It also switches filter_ off, as derive() applies that to the table categories only.
bool ClutterManager::usesGroupPanes() const {
    return category_ == ClutterManagerCategory::duplicates ||
           category_ == ClutterManagerCategory::similarImages;
}

namespace {

bool matchesFilter(const ClutterManagerFilter& filter, const ClutterFileItem& item,
                   const std::set<platform::FileURL>& selected, platform::WallTime now) {
    // The last branch takes whatever alternatives are not named above it and hands them the time.
    // A new alternative added to the filter lands there too, and needs a matches() overload that
    // accepts a time or a branch of its own.
    return std::visit(
        [&](const auto& value) -> bool {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, ClutterManagerFilter::All>) {
                return true;
            } else if constexpr (std::is_same_v<T, ClutterManagerFilter::Selected>) {
                return selected.contains(item.url);
            } else if constexpr (std::is_same_v<T, ClutterManagerFilter::Type>) {
                return fileTypeLabel(item.url) == value.label;
            } else if constexpr (std::is_same_v<T, ClutterSizeBucket>) {
                return matches(value, item);
            } else {
                return matches(value, item, now);
            }
        },
        filter.value);
}

// The slower form of the search, which converts the texts on each call. derive() uses it when the
// needle holds a NUL, and never calls it with an empty needle.
bool matchesSearch(const ClutterFileItem& item, const std::string& needle) {
    return platform::caseInsensitiveContains(item.url.lastPathComponent(), needle) ||
           platform::caseInsensitiveContains(item.parentDisplayName(), needle) ||
           platform::caseInsensitiveContains(item.category, needle);
}

// The text as caseInsensitiveContains compares it: folded, then composed.
std::string searchForm(std::string_view text) {
    // Needle and item text must both pass through here, since the search afterwards is a plain
    // byte find that would miss differing forms of the same letters.
    return platform::normalizeNFC(platform::foldCase(text));
}

// What matchesSearch reads of an item, in the form it compares, made once: the name, the
// folder and the category apart by NULs, which no part holds, so a needle without one
// is found only within a part. Never empty.
std::string searchableText(const ClutterFileItem& item) {
    std::string text = searchForm(item.url.lastPathComponent());
    // The two separators are also what makes the result non-empty for an item with no texts at
    // all; prepareSearchTexts() reads an empty string as not made yet. With name "a.txt" and
    // folder "docs", the needle "txtdocs" finds nothing because a NUL stands between them.
    text += '\0';
    text += searchForm(item.parentDisplayName());
    text += '\0';
    text += searchForm(item.category);
    return text;
}

// Sorts the keys, each beside its item's position, into shown order. The direction swaps
// the comparison of keys while equal keys stay in list order both ways: with the position
// as the last word the order is total, so a sort in place gives what a stable one would.
// The sort reads no item.
template <class Key, class Compare>
void sortKeyed(std::vector<std::pair<Key, std::uint32_t>>& keys, bool ascending, Compare compare) {
    // For keys 5, 7, 5 at positions 0, 1, 2, ascending gives positions 0, 2, 1 and descending
    // gives 1, 0, 2: the two fives keep their list order both ways.
    std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        const auto order = compare(a.first, b.first);
        if (order != 0)
            return ascending ? order < 0 : order > 0;
        return a.second < b.second;
    });
}

// The last component of a standardised path, as lastPathComponent() gives it, in place.
std::string_view fileName(std::string_view path) {
    // The root path is returned whole, because cutting after its only slash would leave an empty
    // name. The result is a view into path and lives no longer than it.
    return path == "/" ? path : path.substr(path.rfind('/') + 1);  // npos + 1 is 0
}

// Puts `items` (and `keys`, when it is not empty) in the order the sorted `order` names:
// position k takes what was at order[k].second. In place, cycle by cycle, so no second
// list of the shown items is made; `order` is used up.
template <class Key>
void permuteInPlace(std::vector<std::pair<Key, std::uint32_t>>& order,
                    ClutterItemList::Handles& items, std::vector<std::string>& keys) {
    const bool withKeys = !keys.empty();
    for (std::uint32_t start = 0; start < order.size(); ++start) {
        // The slot is settled, either because its item was in place from the start or because an
        // earlier cycle filled it and marked it below.
        if (order[start].second == start)
            continue;
        // The first item of the cycle is set aside, since its slot is the first to be overwritten.
        // For items A, B, C and order 2, 0, 1, A is held, slot 0 takes C, slot 2 takes B, and slot
        // 1 closes the cycle with A, giving C, A, B.
        const ClutterFileItem* item = items[start];
        std::string key = withKeys ? std::move(keys[start]) : std::string();
        std::uint32_t at = start;
        for (;;) {
            const std::uint32_t from = order[at].second;
            // Marks the slot as done, so the outer loop does not walk the same cycle again when it
            // reaches this position.
            order[at].second = at;
            if (from == start) {
                items[at] = item;
                if (withKeys)
                    keys[at] = std::move(key);
                break;
            }
            items[at] = items[from];
            if (withKeys)
                keys[at] = std::move(keys[from]);
            at = from;
        }
    }
}

// The first bytes of a collation key as one number, so most comparisons read no more.
std::uint64_t keyPrefix(std::string_view key) {
    // The first byte lands in the highest place, so comparing two numbers agrees with comparing
    // the bytes from the left. Short keys are padded with zeros: "ab" becomes 0x6162000000000000.
    // The cast to unsigned char keeps bytes from 0x80 up from being sign-extended over the bytes
    // already packed.
    std::uint64_t prefix = 0;
    for (std::size_t i = 0; i < 8; ++i)
        prefix = (prefix << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
    return prefix;
}

}  // namespace

// Fills nameKeys_ with one entry per item of the category's full list, not of the shown list, so
// that searches and filters can change without new collation.
void ClutterManager::prepareNameKeys() const {
    const auto& source = report_->items(category_);
    // Equal sizes mean the keys are already made. That holds only because forgetItemKeys() empties
    // them on a new report or category; a different list of the same length would otherwise pass
    // this test.
    if (nameKeys_.size() == source.size())
        return;
    // Every item's key at once, in one buffer per share of the list: a name sort of a
    // long list then allocates a few blocks, not a string per item.
    constexpr std::size_t kShare = 4096;
    // Rounds up so that a last, partly filled share is counted: 10000 items give (10000 + 4095) /
    // 4096 = 3 shares, the third covering items 8192 to 9999.
    const std::size_t shares = (source.size() + kShare - 1) / kShare;
    std::vector<std::string> bytes(shares);
    std::vector<NameKey> keys(source.size());
    // Calls may run at the same time, so each share writes only its own string and its own range
    // of keys. Both vectors have their full size beforehand and are not resized while the shares
    // run.
    const auto fill = [&](std::size_t share) {
        const std::size_t end = std::min(source.size(), (share + 1) * kShare);
        std::string& into = bytes[share];
        for (std::size_t i = share * kShare; i < end; ++i) {
            const std::string key = platform::finderSortKey(fileName(source[i].url.path()));
            // The offset is the buffer's length before this key is appended, so the entry must be
            // written ahead of the append below.
            keys[i] = {keyPrefix(key), static_cast<std::uint32_t>(share),
                       static_cast<std::uint32_t>(into.size()),
                       static_cast<std::uint32_t>(key.size())};
            into += key;
        }
    };
    if (shares <= 1) {
        if (shares == 1)
            fill(0);
    } else {
        // The local vectors are moved away straight after this, so all shares must have finished
        // by the time the call returns.
        platform::concurrentPerform(shares, fill);
    }
    // Buffers and keys are replaced together, as each key's share and offset mean something only
    // in the buffers they were made with.
    nameKeyBytes_ = std::move(bytes);
    nameKeys_ = std::move(keys);
}

// Reorders items_ by the current sort order and direction, and moves keys along with them. keys
// must be empty or as long as items_. Sort values are copied beside 32-bit positions first, then
// the resulting order is applied in one go.
void ClutterManager::sortShown(std::vector<std::string>& keys) {
    const bool ascending = sortDirection_ == ClutterSortDirection::ascending;
    const auto count = static_cast<std::uint32_t>(items_.size());
    const auto threeWay = [](const auto& a, const auto& b) { return a <=> b; };
    switch (sortOrder_) {
        case ClutterSortOrder::size: {
            std::vector<std::pair<std::int64_t, std::uint32_t>> order;
            order.reserve(count);
            for (std::uint32_t i = 0; i < count; ++i)
                order.emplace_back(items_[i]->size, i);
            sortKeyed(order, ascending, threeWay);
            permuteInPlace(order, items_, keys);
            return;
        }
        case ClutterSortOrder::date: {
            std::vector<std::pair<platform::WallTime, std::uint32_t>> order;
            order.reserve(count);
            // An item without a modification date counts as the earliest possible time, so it
            // comes first in ascending order and last in descending order.
            for (std::uint32_t i = 0; i < count; ++i)
                order.emplace_back(items_[i]->modifiedAt.value_or(platform::WallTime::min()), i);
            sortKeyed(order, ascending, threeWay);
            permuteInPlace(order, items_, keys);
            return;
        }
        case ClutterSortOrder::name: {
            // One collation key per item of the report, made when the name sort first
            // needs it and kept with the report, instead of collating per comparison.
            prepareNameKeys();
            // Items point into the report's own list, so subtracting its start gives the position
            // there, which is how nameKeys_ is indexed. The loop index i would be wrong as soon as
            // a filter or search has left something out.
            const ClutterFileItem* first = report_->items(category_).data();
            std::vector<std::pair<const NameKey*, std::uint32_t>> order;
            order.reserve(count);
            for (std::uint32_t i = 0; i < count; ++i)
                order.emplace_back(&nameKeys_[static_cast<std::size_t>(items_[i] - first)], i);
            const auto bytesOf = [this](const NameKey* key) {
                return std::string_view(nameKeyBytes_[key->share]).substr(key->offset, key->length);
            };
            sortKeyed(order, ascending, [&](const NameKey* a, const NameKey* b) {
                // Different prefixes decide the order without touching the buffers. Equal prefixes
                // prove nothing, since the keys may differ after the eighth byte or by padding, so
                // the whole keys are compared then.
                if (a->prefix != b->prefix)
                    return a->prefix <=> b->prefix;
                return bytesOf(a) <=> bytesOf(b);
            });
            permuteInPlace(order, items_, keys);
            return;
        }
    }
}

// These caches are indexed by position in the category's list, so they are worthless once the
// report or the category changes. The size checks in the prepare methods cannot tell two lists of
// equal length apart.
void ClutterManager::forgetItemKeys() {
    nameKeys_.clear();
    nameKeyBytes_.clear();
    searchTexts_.clear();
}

// Makes the search texts for the given items alone, leaving texts from earlier searches in place.
// Items must point into the current report's list for this category, since their positions come
// from pointer subtraction.
void ClutterManager::prepareSearchTexts(const ClutterItemList::Handles& items) const {
    const auto& source = report_->items(category_);
    if (searchTexts_.size() != source.size())
        searchTexts_.assign(source.size(), {});
    std::vector<std::size_t> missing;
    // The missing positions are gathered first, so the work that may be shared out is a dense
    // range from 0 up, with no finished items in it.
    for (const ClutterFileItem* item : items) {
        const auto position = static_cast<std::size_t>(item - source.data());
        if (searchTexts_[position].empty())
            missing.push_back(position);
    }
    // Folding and composing is most of a search's cost; a long list shares it out.
    const auto fill = [&](std::size_t i) {
        // Distinct items give distinct positions, so concurrent calls write to different strings;
        // searchTexts_ itself got its full size above.
        searchTexts_[missing[i]] = searchableText(source[missing[i]]);
    };
    if (missing.size() <= kClutterSerialConversionLimit) {
        for (std::size_t i = 0; i < missing.size(); ++i)
            fill(i);
    } else {
        platform::concurrentPerform(missing.size(), fill);
    }
}

// Rebuilds everything shown from the report, the filters, the search and the sort. The steps
// depend on each other: filtering refills items_, keys_ must match the sorted items_ before
// rebuildRows() reads it, and the focus must be found before rows are marked with it.
void ClutterManager::derive() {
    const auto& report = viewModel_->sharedReport();
    // The comparison has to come before report_ is replaced, as afterwards the two would be equal.
    // The same report keeps its keys, which makes a changed search or sort cheap.
    if (report != report_)
        forgetItemKeys();
    // items_ and beforeShow_ hold plain pointers into this report, so both are refilled in the
    // same pass that replaces it.
    report_ = report;
    const auto& source = report_->items(category_);
    const auto& selected = viewModel_->selectedItemURLs();
    const platform::WallTime moment = now();
    const bool grouped = usesGroupPanes();
    const bool duplicates = category_ == ClutterManagerCategory::duplicates;

    // What the filters keep; then, in place, what the search and the "Show:" kind leave;
    // then sorted in place. The shown list is made once, where it is kept.
    ClutterItemList::Handles& shown = items_;
    // shown is another name for items_, not a copy: from here until the sort is done, items_ is in
    // a half-built state and nothing may be signalled.
    shown.clear();
    shown.reserve(source.size());
    for (const ClutterFileItem& item : source) {
        if (!grouped && !matchesFilter(filter_, item, selected, moment))
            continue;
        if (duplicates && !matches(dupKind_, item))
            continue;
        shown.push_back(&item);
    }
    // The group panes need every key, and they move with their items; the table's are
    // made when something asks.
    std::vector<std::string> keys;
    if (grouped) {
        keys.reserve(shown.size());
        for (const ClutterFileItem* item : shown)
            keys.push_back(groupKey(*item));
    }
    groupKinds_.clear();
    // The entries are computed from beforeShow_ and groupKinds_, which are both refilled in this
    // pass.
    showEntries_.reset();
    if (duplicates) {
        // try_emplace keeps the first entry for a key, so a group's kind comes from its first item
        // in report order, before the search can hide that item.
        for (std::size_t i = 0; i < shown.size(); ++i)
            groupKinds_.try_emplace(keys[i], dupCategory(*shown[i]));
    }
    const std::string needle = platform::trimmingWhitespace(searchText_);
    // The needle is folded once and each item's texts once per report; a needle with a
    // NUL in it could match across their parts, so it takes the item's texts one by one.
    const std::string foldedNeedle = needle.empty() ? std::string() : searchForm(needle);
    const bool byTexts = !needle.empty() && foldedNeedle.find('\0') == std::string::npos;
    if (byTexts)
        prepareSearchTexts(shown);
    const auto found = [&](const ClutterFileItem* item) {
        if (!byTexts)
            return matchesSearch(*item, needle);
        const auto position = static_cast<std::size_t>(item - source.data());
        return searchTexts_[position].find(foldedNeedle) != std::string::npos;
    };
    // Collects what passes the search but not yet the kind test, so the entries of the "Show:"
    // menu are worked out from the kinds that are currently hidden as well.
    beforeShow_.clear();
    std::size_t count = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const ClutterFileItem* item = shown[i];
        if (!needle.empty() && !found(item))
            continue;
        if (duplicates) {
            beforeShow_.push_back(item);
            if (dupCategory_ != ClutterDupCategory::all && groupKinds_.at(keys[i]) != dupCategory_)
                continue;
        }
        // Kept items slide down over dropped ones. If item 1 of 0, 1, 2 is dropped, item 2 moves
        // to slot 1. count never passes i, so no unread slot is overwritten, and the test avoids
        // moving a string onto itself, which could lose its text.
        if (count != i) {
            shown[count] = item;
            if (grouped)
                keys[count] = std::move(keys[i]);
        }
        ++count;
    }
    shown.resize(count);
    if (grouped)
        keys.resize(count);

    sortShown(keys);
    // Old keys no longer match items_. The group panes put in the sorted ones at once; for the
    // table they stay unset until groupKeys() is asked.
    keys_.reset();
    if (grouped)
        keys_ = std::move(keys);

    // The focus falls on the first item unless the remembered one is in the list. focusedID_ is
    // kept when it is not found, so an item hidden by a search gets its focus back once the search
    // is cleared.
    focusedIndex_ = items_.empty() ? -1 : 0;
    if (focusedID_) {
        for (std::size_t i = 0; i < items_.size(); ++i) {
            if (items_[i]->url == *focusedID_) {
                focusedIndex_ = static_cast<int>(i);
                break;
            }
        }
    }
    rebuildRows();
    changed.send(Change::list);
}

// Returns one key per shown item, in the order of items_. The table categories compute them here
// on first use; the next derive() replaces them, so the reference should not be kept beyond that.
const std::vector<std::string>& ClutterManager::groupKeys() const {
    if (!keys_) {
        std::vector<std::string> keys;
        keys.reserve(items_.size());
        for (const ClutterFileItem* item : items_)
            keys.push_back(groupKey(*item));
        keys_ = std::move(keys);
    }
    return *keys_;
}

// Builds all rows anew from items_, the selection and focusedIndex_, and empties the row lists
// that belong to the other layout. It sends nothing through changed; derive() does that
// afterwards.
void ClutterManager::rebuildRows() {
    const auto& selected = viewModel_->selectedItemURLs();
    groupOfItem_.clear();
    groupMembers_.clear();
    if (!usesGroupPanes()) {
        std::vector<ClutterItemRow> rows;
        rows.reserve(items_.size());
        for (std::size_t i = 0; i < items_.size(); ++i)
            rows.push_back({static_cast<int>(i), selected.contains(items_[i]->url),
                            static_cast<int>(i) == focusedIndex_, false});
        tableRows_.assign(std::move(rows));
        if (groupRows_.size() > 0)
            groupRows_.clear();
        memberKey_.clear();
        if (memberRows_.size() > 0)
            memberRows_.clear();
        return;
    }
    if (tableRows_.size() > 0)
        tableRows_.clear();
    // -1 marks an item without a group row, which is what remains for groups the "Show:" kind
    // drops; refreshFocus() skips such items.
    groupOfItem_.assign(items_.size(), -1);
    const auto& keys = groupKeys();
    // Groups in the order their first item comes; the "Show:" kind judges a group by it.
    std::unordered_map<std::string, int> groupOfKey;
    std::vector<int> heads;
    const bool byKind =
        category_ == ClutterManagerCategory::duplicates && dupCategory_ != ClutterDupCategory::all;
    // Remembers rejected keys, so later items of the same group do not open it again as if they
    // were its first.
    std::unordered_set<std::string> dropped;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const std::string& key = keys[i];
        if (dropped.contains(key))
            continue;
        auto found = groupOfKey.find(key);
        if (found == groupOfKey.end()) {
            if (byKind && dupCategory(*items_[i]) != dupCategory_) {
                dropped.insert(key);
                continue;
            }
            // A group's number is its place in heads, in groupMembers_ and in groupRows_ alike.
            // Keys a, b, a give heads 0 and 1, member lists {0, 2} and {1}, and groupOfItem_ 0, 1,
            // 0.
            found = groupOfKey.emplace(key, static_cast<int>(heads.size())).first;
            heads.push_back(static_cast<int>(i));
            groupMembers_.emplace_back();
        }
        groupOfItem_[i] = found->second;
        groupMembers_[static_cast<std::size_t>(found->second)].push_back(static_cast<int>(i));
    }
    // Focus is compared by key, not by index, because the focused item may be a later member and
    // not the group's first.
    const std::string focusKey =
        focusedIndex_ >= 0 ? keys[static_cast<std::size_t>(focusedIndex_)] : std::string();
    std::vector<ClutterGroupRow> rows;
    rows.reserve(heads.size());
    for (std::size_t g = 0; g < heads.size(); ++g) {
        ClutterGroupRow row;
        row.index = heads[g];
        row.count = static_cast<int>(groupMembers_[g].size());
        std::vector<const ClutterFileItem*> members;
        for (int member : groupMembers_[g]) {
            const ClutterFileItem* item = items_[static_cast<std::size_t>(member)];
            members.push_back(item);
            row.selectedCount += selected.contains(item->url);
            row.freedBytes += item->freedBytes();
        }
        // A copy listed alone has none left to keep: its row says what removing it frees.
        if (category_ == ClutterManagerCategory::duplicates && members.size() >= 2)
            row.freedBytes = duplicateGroupFreedBytes(members);
        row.focused = focusedIndex_ >= 0 && keys[static_cast<std::size_t>(heads[g])] == focusKey;
        rows.push_back(row);
    }
    groupRows_.assign(std::move(rows));
    rebuildMembers();
}

// Copies the shown items that share the focused item's key, in shown order. Members hidden by a
// search or a filter are not among them, and without a focus the result is empty.
std::vector<ClutterFileItem> ClutterManager::focusedGroupMembers() const {
    std::vector<ClutterFileItem> members;
    if (focusedIndex_ < 0)
        return members;
    const auto& keys = groupKeys();
    const std::string& key = keys[static_cast<std::size_t>(focusedIndex_)];
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (keys[i] == key)
            members.push_back(*items_[i]);
    }
    return members;
}

// Fills the member pane for the focused group and records its key in memberKey_, which
// refreshFocus() uses to tell whether the pane already shows the right group. Without a focus, or
// in the table layout, the pane ends up empty.
void ClutterManager::rebuildMembers() {
    std::vector<ClutterItemRow> rows;
    memberKey_.clear();
    if (usesGroupPanes() && focusedIndex_ >= 0) {
        const auto& keys = groupKeys();
        memberKey_ = keys[static_cast<std::size_t>(focusedIndex_)];
        const auto& selected = viewModel_->selectedItemURLs();
        const auto members = focusedGroupMembers();
        const auto keptURL = smartKeptURL(members);
        for (std::size_t i = 0; i < items_.size(); ++i) {
            if (keys[i] != memberKey_)
                continue;
            const bool isSelected = selected.contains(items_[i]->url);
            // The kept mark goes to the member smartKeptURL() picks, unless that member is itself
            // selected, so a row is never both selected and kept.
            rows.push_back({static_cast<int>(i), isSelected, static_cast<int>(i) == focusedIndex_,
                            !isSelected && keptURL && *keptURL == items_[i]->url});
        }
    }
    memberRows_.assign(std::move(rows));
}

// Patches the selection marks without touching the order of the list. Rows that already agree are
// not replaced.
void ClutterManager::refreshSelection() {
    // Under the Selected filter the selection decides which items are listed, so patching marks is
    // not enough. The group panes ignore filter_ and need no such pass.
    if (!usesGroupPanes() &&
        std::holds_alternative<ClutterManagerFilter::Selected>(filter_.value)) {
        derive();
        return;
    }
    const auto& selected = viewModel_->selectedItemURLs();
    for (int i = 0; i < tableRows_.size(); ++i) {
        ClutterItemRow row = tableRows_.at(i);
        const bool isSelected = selected.contains(items_[static_cast<std::size_t>(row.index)]->url);
        if (row.selected != isSelected) {
            row.selected = isSelected;
            tableRows_.replaceAt(i, row);
        }
    }
    for (int g = 0; g < groupRows_.size(); ++g) {
        ClutterGroupRow row = groupRows_.at(g);
        int count = 0;
        // The row number g also indexes groupMembers_, because rebuildRows() fills the two in the
        // same order.
        for (int member : groupMembers_[static_cast<std::size_t>(g)])
            count += selected.contains(items_[static_cast<std::size_t>(member)]->url);
        if (row.selectedCount != count) {
            row.selectedCount = count;
            groupRows_.replaceAt(g, row);
        }
    }
    // Selecting or clearing one member can take away or restore the kept mark, so both marks are
    // worked out again for all member rows.
    if (memberRows_.size() > 0) {
        const auto keptURL = smartKeptURL(focusedGroupMembers());
        for (int i = 0; i < memberRows_.size(); ++i) {
            ClutterItemRow row = memberRows_.at(i);
            const auto& url = items_[static_cast<std::size_t>(row.index)]->url;
            row.selected = selected.contains(url);
            row.kept = !row.selected && keptURL && *keptURL == url;
            if (!(row == memberRows_.at(i)))
                memberRows_.replaceAt(i, row);
        }
    }
    changed.send(Change::selection);
}

// Takes the focus index from before the change. Expects focusedIndex_ to be updated already, and
// touches just the rows at the old and new places. An unchanged index returns early and signals
// nothing.
void ClutterManager::refreshFocus(int previous) {
    if (previous == focusedIndex_)
        return;
    if (!usesGroupPanes()) {
        // In the table layout row i shows item i, so item indexes can be used as row numbers
        // directly; -1 stands for no focus and is skipped.
        for (int index : {previous, focusedIndex_}) {
            if (index < 0 || index >= tableRows_.size())
                continue;
            ClutterItemRow row = tableRows_.at(index);
            row.focused = index == focusedIndex_;
            tableRows_.replaceAt(index, row);
        }
    } else {
        for (int index : {previous, focusedIndex_}) {
            if (index < 0)
                continue;
            const int g = groupOfItem_[static_cast<std::size_t>(index)];
            if (g < 0)
                continue;
            ClutterGroupRow row = groupRows_.at(g);
            // Asks whether the group holds the new focus, not which of the two indexes is being
            // handled. A move inside one group therefore leaves its row marked and unreplaced.
            const bool focused =
                focusedIndex_ >= 0 && groupOfItem_[static_cast<std::size_t>(focusedIndex_)] == g;
            if (row.focused != focused) {
                row.focused = focused;
                groupRows_.replaceAt(g, row);
            }
        }
        const auto& keys = groupKeys();
        const std::string key =
            focusedIndex_ >= 0 ? keys[static_cast<std::size_t>(focusedIndex_)] : std::string();
        // A different key means another group, so the pane is filled again; within the same group
        // moving the focus flags is enough.
        if (key != memberKey_) {
            rebuildMembers();
        } else {
            for (int i = 0; i < memberRows_.size(); ++i) {
                ClutterItemRow row = memberRows_.at(i);
                const bool focused = row.index == focusedIndex_;
                if (row.focused != focused) {
                    row.focused = focused;
                    memberRows_.replaceAt(i, row);
                }
            }
        }
    }
    changed.send(Change::focus);
}

// Starts the new category with no filter, search or remembered focus, while sort order and
// direction carry over. The caches are dropped here by hand, since derive() forgets item keys only
// when the report changes.
void ClutterManager::selectCategory(ClutterManagerCategory category) {
    category_ = category;
    filterRows_.reset();
    selectionTotals_.reset();
    filter_ = ClutterManagerFilter::all();
    dupCategory_ = ClutterDupCategory::all;
    dupKind_ = ClutterDupKindFilter::all;
    searchText_.clear();
    focusedID_.reset();
    forgetItemKeys();
    derive();
}

// An unchanged text returns early, because derive() rebuilds the whole list and signals its
// listeners. The sort and duplicate setters below do the same, and all of them leave focusedID_
// alone so the focus stays on its item.
void ClutterManager::setSearchText(std::string text) {
    if (text == searchText_)
        return;
    searchText_ = std::move(text);
    derive();
}

void ClutterManager::setSortOrder(ClutterSortOrder order) {
    if (order == sortOrder_)
        return;
    sortOrder_ = order;
    derive();
}

void ClutterManager::setSortDirection(ClutterSortDirection direction) {
    if (direction == sortDirection_)
        return;
    sortDirection_ = direction;
    derive();
}

// Unlike the other setters this forgets the focused item, so the focus goes to the top of the
// newly filtered list. It also derives when the filter is the same as before.
void ClutterManager::selectFilter(ClutterManagerFilter filter) {
    filter_ = std::move(filter);
    focusedID_.reset();
    derive();
}

void ClutterManager::setDupCategoryFilter(ClutterDupCategory filter) {
    if (filter == dupCategory_)
        return;
    dupCategory_ = filter;
    derive();
}

void ClutterManager::setDupKindFilter(ClutterDupKindFilter filter) {
    if (filter == dupKind_)
        return;
    dupKind_ = filter;
    derive();
}

// An item that is not in the shown list leaves focusedIndex_ as it was, so nothing is signalled,
// but focusedID_ remembers it and the next derive() focuses it if it is then shown.
void ClutterManager::focusItem(const ClutterFileItem& item) {
    focusedID_ = item.url;
    const int previous = focusedIndex_;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i]->url == item.url) {
            focusedIndex_ = static_cast<int>(i);
            break;
        }
    }
    refreshFocus(previous);
}

// Steps from group to group, not from item to item, and lands on the target group's first shown
// item. Nothing happens without a focus or with fewer than two groups.
void ClutterManager::moveFocus(int offset) {
    if (focusedIndex_ < 0)
        return;
    const auto& keys = groupKeys();
    std::vector<int> heads;
    std::unordered_set<std::string> seen;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (seen.insert(keys[i]).second)
            heads.push_back(static_cast<int>(i));
    }
    if (heads.size() < 2)
        return;
    const std::string& current = keys[static_cast<std::size_t>(focusedIndex_)];
    const auto found = std::find_if(heads.begin(), heads.end(), [&](int head) {
        return keys[static_cast<std::size_t>(head)] == current;
    });
    if (found == heads.end())
        return;
    const int count = static_cast<int>(heads.size());
    // The remainder keeps the sign of a negative number, so count is added and the remainder taken
    // again to wrap both ways. With 4 groups, stepping -1 from 0 gives (-1 + 4) % 4 = 3, and +1
    // from 3 gives 0.
    const int next = ((static_cast<int>(found - heads.begin()) + offset) % count + count) % count;
    focusItem(*items_[static_cast<std::size_t>(heads[static_cast<std::size_t>(next)])]);
}

// Null when the list is empty. The pointer leads into the report's list, so it should not be kept
// across a change of report.
const ClutterFileItem* ClutterManager::focusedItem() const {
    return focusedIndex_ >= 0 ? items_[static_cast<std::size_t>(focusedIndex_)] : nullptr;
}

// Count and freed bytes of the selected items in the whole category, including those a search or
// filter hides. Kept until the selection, the report or the category changes.
const std::pair<int, std::int64_t>& ClutterManager::selectionTotals() const {
    if (!selectionTotals_) {
        std::pair<int, std::int64_t> totals{0, 0};
        const auto& selected = viewModel_->selectedItemURLs();
        // With nothing selected the totals stay 0 and 0, and the scan over the category is saved.
        if (!selected.empty()) {
            for (const ClutterFileItem& item : viewModel_->report().items(category_)) {
                if (selected.contains(item.url)) {
                    ++totals.first;
                    totals.second += item.freedBytes();
                }
            }
        }
        selectionTotals_ = totals;
    }
    return *selectionTotals_;
}

int ClutterManager::selectedCount() const {
    return selectionTotals().first;
}

std::int64_t ClutterManager::selectedBytes() const {
    return selectionTotals().second;
}

// Counts over the full category, so the type menu that depends on it does not vanish while a
// search or filter hides the suspicious items.
int ClutterManager::suspiciousAvailableCount() const {
    const auto& items = viewModel_->report().items(category_);
    return static_cast<int>(std::count_if(
        items.begin(), items.end(), [](const ClutterFileItem& item) { return item.isSuspicious; }));
}

std::string ClutterManager::selectionSummary() const {
    // The count is passed twice below: once to choose between the singular and plural text, once
    // to fill in its %lld.
    const auto count = static_cast<long long>(selectedCount());
    return Lpf("clutter.manager.selection_summary", count, "%lld item selected",
               "%lld items selected", count);
}

std::string ClutterManager::primaryTitle() const {
    return options_.completionTitle.value_or(L("common.remove", "Remove"));
}

// With a completion title the button stays enabled even when nothing is selected; otherwise at
// least one selected item is needed.
bool ClutterManager::isPrimaryEnabled() const {
    return options_.completionTitle.has_value() || selectedCount() >= 1;
}

std::vector<ClutterMenuEntry> ClutterManager::sortOrderEntries() const {
    return clutterSortOrderEntries(sortOrder_);
}

std::vector<ClutterMenuEntry> ClutterManager::sortDirectionEntries() const {
    return clutterSortDirectionEntries(sortDirection_);
}

const ClutterFilterPaneRows& ClutterManager::filterPaneRows() const {
    // The breakdowns count the whole category: a sort, a search, a filter or a selection
    // leaves them; only the selected bytes follow the selection.
    if (!filterRows_)
        filterRows_ =
            clutterFilterPaneRows(viewModel_->report().items(category_), selectedBytes(), now());
    else
        filterRows_->selected.value = formatByteCount(selectedBytes());
    return *filterRows_;
}

const std::vector<ClutterShowEntry>& ClutterManager::showEntries() const {
    // The group pane asks on every refresh; the entries change with the list only.
    if (!showEntries_)
        showEntries_ = clutterShowEntries(beforeShow_, groupKinds_, dupCategory_);
    return *showEntries_;
}

bool ClutterManager::showsShowMenu() const {
    return category_ == ClutterManagerCategory::duplicates;
}

bool ClutterManager::showsTypeMenu() const {
    return category_ == ClutterManagerCategory::duplicates && suspiciousAvailableCount() >= 1;
}

bool ClutterManager::isSelected(const ClutterFileItem& item) const {
    return viewModel_->isSelected(item);
}

// No row is changed here or in setGroupSelection(). The rows follow when the view model signals
// selectedItemURLs and onViewModel() runs.
void ClutterManager::toggle(const ClutterFileItem& item) {
    viewModel_->toggleSelection(item);
}

void ClutterManager::setGroupSelection(const std::vector<ClutterFileItem>& items, bool selected) {
    viewModel_->setGroupSelection(items, selected);
}

// A partly selected group becomes fully selected, and only a full one is cleared: 2 of 3 passes
// true, 3 of 3 passes false.
void ClutterManager::toggleGroupAll(int groupRow) {
    if (groupRow < 0 || groupRow >= groupRows_.size())
        return;
    const ClutterGroupRow row = groupRows_.at(groupRow);
    // Members are copied before the call, because a selection signal may run derive() and refill
    // items_ and groupMembers_ while the view model is still working.
    std::vector<ClutterFileItem> members;
    for (int member : groupMembers_[static_cast<std::size_t>(groupRow)])
        members.push_back(*items_[static_cast<std::size_t>(member)]);
    viewModel_->setGroupSelection(members, row.selectedCount != row.count);
}

// Offers the rule the focused group's shown members only, whereas applyAutoSelectionAll() hands
// over the whole shown list. Items hidden by a search or filter are passed by neither.
void ClutterManager::applyAutoSelection(ClutterAutoSelectionRule rule) {
    viewModel_->applyAutoSelection(rule, focusedGroupMembers());
}

void ClutterManager::applyAutoSelectionAll(ClutterAutoSelectionRule rule) {
    viewModel_->applyAutoSelectionAll(rule, filteredItems().copies());
}

// With a close action set, this removes nothing and returns true; otherwise it starts the removal
// for the current category and returns false.
bool ClutterManager::performPrimaryAction() {
    if (options_.hasCloseAction)
        return true;
    viewModel_->removeSelected(category_);
    return false;
}

}  // namespace brivane
