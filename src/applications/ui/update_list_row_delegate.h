// An update row: check box, the app's icon, its name, the version it has and the one on
// offer, and the badge of where the update comes from.
#pragma once

#include <QPoint>
#include <QStyledItemDelegate>

#include "applications/viewmodel/applications_manager_rows.h"

namespace brivane::apps_ui {

class ManagerRowList;

// Where an update row's check box takes clicks: its 30-point area after the row's
// leading padding, and half the gap to the row button.
inline constexpr int kUpdateCheckRight = 14 + 30;
inline bool inUpdateCheckbox(QPoint inRow) {
    return inRow.x() < kUpdateCheckRight + 5;
}

class UpdateListRowDelegate final : public QStyledItemDelegate {
  public:
    static constexpr int kHeight = 52;

    UpdateListRowDelegate(UpdateListModel& rows, ManagerRowList& list);
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {320, kHeight};
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

  private:
    UpdateListModel& rows_;
    const ManagerRowList& list_;
};

}  // namespace brivane::apps_ui
