// The clutter manager's own state over the view model: the category shown, the search,
// the sort, the filters and the focus, and what they derive (the shown list, the focused
// item, the selection summary, the primary button). It owns the rows the panes show: the
// file table's, the group list's and the focused group's members. A change of the
// selection or the focus announces the rows it changed; a change of the list resets them.
// Main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "clutter/model/clutter_file_item.h"
#include "clutter/viewmodel/clutter_manager_texts.h"
#include "clutter/viewmodel/clutter_vocabulary.h"
#include "platform/core/clock.h"
#include "platform/core/signal.h"
#include "platform/observe/flat_list_model.h"

namespace brivane {

class ClutterViewModel;

struct ClutterReport;

// The shown list: the items in shown order, held by their address in the report the
// manager keeps, read as a list of items.
class ClutterItemList {
  public:
    using Handles = std::vector<const ClutterFileItem*>;

    class Iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = ClutterFileItem;
        using difference_type = std::ptrdiff_t;
        using pointer = const ClutterFileItem*;
        using reference = const ClutterFileItem&;

        Iterator() = default;
        explicit Iterator(Handles::const_iterator at) : at_(at) {}
        reference operator*() const { return **at_; }
        pointer operator->() const { return *at_; }
        Iterator& operator++() {
            ++at_;
            return *this;
        }
        Iterator operator++(int) { return Iterator(at_++); }
        bool operator==(const Iterator&) const = default;

      private:
        Handles::const_iterator at_;
    };

    explicit ClutterItemList(const Handles& items) : items_(&items) {}
    std::size_t size() const { return items_->size(); }
    bool empty() const { return items_->empty(); }
    const ClutterFileItem& operator[](std::size_t index) const { return *(*items_)[index]; }
    Iterator begin() const { return Iterator(items_->begin()); }
    Iterator end() const { return Iterator(items_->end()); }
    std::vector<ClutterFileItem> copies() const { return {begin(), end()}; }

  private:
    const Handles* items_;
};

// One item of the shown list, by its position in filteredItems().
struct ClutterItemRow {
    int index = 0;
    bool selected = false;
    bool focused = false;
    // The member the smart rule keeps, while it is unselected (the members' rows only).
    bool kept = false;
    bool operator==(const ClutterItemRow&) const = default;
};

struct ClutterGroupRow {
    int index = 0;  // of the representative
    // The bytes its removal frees: of a duplicate group all but the kept copy, and nothing
    // for a file that has other names.
    std::int64_t freedBytes = 0;
    int count = 1;
    int selectedCount = 0;
    bool focused = false;
    bool allSelected() const { return count > 0 && selectedCount == count; }
    bool operator==(const ClutterGroupRow&) const = default;
};

class ClutterManager;

class ClutterItemRows final : public platform::FlatListModel<ClutterItemRow> {
  public:
    explicit ClutterItemRows(const ClutterManager& manager) : manager_(manager) {}

  protected:
    platform::RowCell describe(const ClutterItemRow& row, int column) const override;

  private:
    friend class ClutterManager;
    const ClutterManager& manager_;
};

class ClutterGroupRows final : public platform::FlatListModel<ClutterGroupRow> {
  public:
    explicit ClutterGroupRows(const ClutterManager& manager) : manager_(manager) {}

  protected:
    platform::RowCell describe(const ClutterGroupRow& row, int column) const override;

  private:
    friend class ClutterManager;
    const ClutterManager& manager_;
};

struct ClutterManagerOptions {
    // A host's close action is given (the Smart Care detail): the primary button closes.
    bool hasCloseAction = false;
    std::optional<std::string> completionTitle;
};

class ClutterManager {
  public:
    enum class Change { list, focus, selection, local };

    ClutterManager(std::shared_ptr<ClutterViewModel> viewModel, ClutterManagerCategory category,
                   ClutterManagerOptions options = {});
    ~ClutterManager();
    ClutterManager(const ClutterManager&) = delete;
    ClutterManager& operator=(const ClutterManager&) = delete;

    // After the rows have followed.
    platform::Signal<Change> changed;

    const std::shared_ptr<ClutterViewModel>& viewModel() const { return viewModel_; }
    const ClutterManagerOptions& options() const { return options_; }

    // Local state.
    ClutterManagerCategory selectedCategory() const { return category_; }
    const std::string& searchText() const { return searchText_; }
    ClutterSortOrder sortOrder() const { return sortOrder_; }
    ClutterSortDirection sortDirection() const { return sortDirection_; }
    const ClutterManagerFilter& managerFilter() const { return filter_; }
    ClutterDupCategory dupCategoryFilter() const { return dupCategory_; }
    ClutterDupKindFilter dupKindFilter() const { return dupKind_; }
    const std::optional<platform::FileURL>& focusedItemID() const { return focusedID_; }

    // Resets the filters, the search and the focus, also for the current category.
    void selectCategory(ClutterManagerCategory category);
    void setSearchText(std::string text);
    void setSortOrder(ClutterSortOrder order);
    void setSortDirection(ClutterSortDirection direction);
    // Clears the focus.
    void selectFilter(ClutterManagerFilter filter);
    void setDupCategoryFilter(ClutterDupCategory filter);
    void setDupKindFilter(ClutterDupKindFilter filter);
    void focusItem(const ClutterFileItem& item);
    // To the head of the next (+1) or previous (-1) group, wrapping.
    void moveFocus(int offset);

    // Derived.
    bool usesGroupPanes() const;
    ClutterItemList filteredItems() const { return ClutterItemList(items_); }
    const ClutterFileItem* focusedItem() const;
    int focusedIndex() const { return focusedIndex_; }
    const std::string& groupKeyAt(int index) const {
        return groupKeys().at(static_cast<std::size_t>(index));
    }
    // The focused group's members in list order; empty without a focused item.
    std::vector<ClutterFileItem> focusedGroupMembers() const;
    int selectedCount() const;
    std::int64_t selectedBytes() const;
    int suspiciousAvailableCount() const;
    std::string selectionSummary() const;
    std::string primaryTitle() const;
    bool isPrimaryEnabled() const;
    std::vector<ClutterMenuEntry> sortOrderEntries() const;
    std::vector<ClutterMenuEntry> sortDirectionEntries() const;
    const ClutterFilterPaneRows& filterPaneRows() const;
    const std::vector<ClutterShowEntry>& showEntries() const;
    bool showsShowMenu() const;
    bool showsTypeMenu() const;
    // Read once per derivation; a test sets it.
    void setNow(std::optional<platform::WallTime> now) { fixedNow_ = now; }

    // The rows: the table's (large & old files, downloads), the groups and the focused
    // group's members (duplicates, similar images).
    ClutterItemRows& tableRows() { return tableRows_; }
    ClutterGroupRows& groupRows() { return groupRows_; }
    ClutterItemRows& memberRows() { return memberRows_; }
    const ClutterFileItem& itemAt(int index) const {
        return *items_.at(static_cast<std::size_t>(index));
    }

    // The actions the panes forward.
    bool isSelected(const ClutterFileItem& item) const;
    void toggle(const ClutterFileItem& item);
    void setGroupSelection(const std::vector<ClutterFileItem>& items, bool selected);
    // The group of the row with this representative, all selected or all cleared.
    void toggleGroupAll(int groupRow);
    void applyAutoSelection(ClutterAutoSelectionRule rule);     // the focused group
    void applyAutoSelectionAll(ClutterAutoSelectionRule rule);  // every shown group
    // The primary button: closes (the host does) or removes; true when the host closes.
    bool performPrimaryAction();

  private:
    const std::pair<int, std::int64_t>& selectionTotals() const;
    // Each shown item's group key, made on first use.
    const std::vector<std::string>& groupKeys() const;
    // Puts the shown list, and `keys` beside it when not empty, in shown order.
    void sortShown(std::vector<std::string>& keys);
    // Makes the name sort's collation keys of the category's whole list, once per report.
    void prepareNameKeys() const;
    void forgetItemKeys();
    // Makes the search texts `items` lack.
    void prepareSearchTexts(const ClutterItemList::Handles& items) const;
    platform::WallTime now() const;
    void derive();
    void rebuildRows();
    void rebuildMembers();
    void refreshSelection();
    void refreshFocus(int previous);
    void onViewModel(int property);

    std::shared_ptr<ClutterViewModel> viewModel_;
    ClutterManagerOptions options_;
    ClutterManagerCategory category_;
    std::string searchText_;
    ClutterSortOrder sortOrder_ = ClutterSortOrder::size;
    ClutterSortDirection sortDirection_ = ClutterSortDirection::descending;
    ClutterManagerFilter filter_ = ClutterManagerFilter::all();
    ClutterDupCategory dupCategory_ = ClutterDupCategory::all;
    ClutterDupKindFilter dupKind_ = ClutterDupKindFilter::all;
    std::optional<platform::FileURL> focusedID_;
    std::optional<platform::WallTime> fixedNow_;
    mutable std::optional<ClutterFilterPaneRows> filterRows_;
    mutable std::optional<std::pair<int, std::int64_t>> selectionTotals_;  // count, bytes

    // The report the list was derived from, held so the addresses of its items stay good
    // while the rows exist; a new report or scan replaces the lot.
    std::shared_ptr<const ClutterReport> report_;
    ClutterItemList::Handles items_;
    mutable std::optional<std::vector<std::string>> keys_;  // each shown item's group key
    // By position in the category's list of report_, each made when first needed and
    // kept with the report: the name sort's collation keys and the search's texts.
    struct NameKey {
        std::uint64_t prefix = 0;  // the key's first eight bytes
        std::uint32_t share = 0;   // which of nameKeyBytes_ holds it
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
    };
    mutable std::vector<NameKey> nameKeys_;
    mutable std::vector<std::string> nameKeyBytes_;
    mutable std::vector<std::string> searchTexts_;
    // The list before the "Show:" filter and the kind of each group, for its entries.
    ClutterItemList::Handles beforeShow_;
    std::unordered_map<std::string, ClutterDupCategory> groupKinds_;
    mutable std::optional<std::vector<ClutterShowEntry>> showEntries_;  // made on first use
    int focusedIndex_ = -1;
    std::vector<int> groupOfItem_;                // the group row of each item, -1 when not shown
    std::vector<std::vector<int>> groupMembers_;  // per group row, item positions
    std::string memberKey_;                       // the group the member rows show

    ClutterItemRows tableRows_;
    ClutterGroupRows groupRows_;
    ClutterItemRows memberRows_;
    platform::ScopedConnection connection_;
};

}  // namespace brivane
