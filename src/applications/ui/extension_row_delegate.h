// An extension row: its kind's tile, name, kind and path (with the badge of a system
// location), size, and the chevron that says the row opens its actions.
#pragma once

#include <QStyledItemDelegate>

namespace brivane {
class ApplicationsViewModel;
}  // namespace brivane

namespace brivane::apps_ui {

class ManagerRowList;

class ExtensionRowDelegate final : public QStyledItemDelegate {
  public:
    static constexpr int kHeight = 56;
    // The trailing chevron says the row opens its actions.
    static constexpr double kChevron = 10;

    ExtensionRowDelegate(ApplicationsViewModel& viewModel, ManagerRowList& list);
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {400, kHeight};
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

  private:
    ApplicationsViewModel& viewModel_;
    const ManagerRowList& list_;
};

}  // namespace brivane::apps_ui
