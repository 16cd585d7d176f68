// The rows of the Disabled Items sheet, as one list: the background items' section
// header and its records, then the login items' header and theirs; a section shows only
// while its list has records. Records are read from the view model's two lists where
// they lie, so a long list costs one small row each.
#pragma once

#include <set>
#include <vector>

#include "performance/viewmodel/disabled_item_restore_entries.h"
#include "platform/core/uuid.h"
#include "platform/observe/flat_list_model.h"

namespace brivane {

struct PerformanceRecoveryListRow {
    enum class Kind : std::uint8_t { backgroundSection, loginSection, backgroundItem, loginItem };

    Kind kind = Kind::backgroundSection;
    // A section: how many records it holds. A record: its place in its list.
    int count = 0;
    int position = 0;
    // A record: its manifest's id, and whether its restore runs now.
    platform::Uuid id;
    bool inFlight = false;

    bool isSection() const { return kind == Kind::backgroundSection || kind == Kind::loginSection; }
    bool operator==(const PerformanceRecoveryListRow&) const = default;
};

class PerformanceRecoveryListModel final
    : public platform::FlatListModel<PerformanceRecoveryListRow> {
  public:
    // The lists belong to the view model and outlive the rows.
    PerformanceRecoveryListModel(const std::vector<DisabledLaunchItemRestoreEntry>& launchItems,
                                 const std::vector<DisabledLoginItemRestoreEntry>& loginItems)
        : launchItems_(launchItems), loginItems_(loginItems) {}

    // Follows the two lists and the restores that run.
    void show(const std::set<platform::Uuid>& launchInFlight,
              const std::set<platform::Uuid>& loginInFlight);

    // A record row's entry; none for a section or a row out of range.
    const DisabledLaunchItemRestoreEntry* launchItem(int row) const;
    const DisabledLoginItemRestoreEntry* loginItem(int row) const;

  protected:
    platform::RowCell describe(const PerformanceRecoveryListRow& row, int column) const override;

  private:
    const std::vector<DisabledLaunchItemRestoreEntry>& launchItems_;
    const std::vector<DisabledLoginItemRestoreEntry>& loginItems_;
};

}  // namespace brivane
