// The leftovers list's rows: installer files and orphan groups, on one shared layout.
#pragma once

#include <QFont>
#include <QPainter>
#include <QRectF>
#include <QStyledItemDelegate>

#include "app/kit/kit_font.h"
#include "applications/viewmodel/applications_manager_rows.h"

namespace brivane::apps_ui {

class ManagerRowList;

// The rows of the leftovers list share one layout: the check box (it takes no clicks of
// its own: the whole row toggles), the tile, the name block and the size.
class LeftoverRowDelegate : public QStyledItemDelegate {
  public:
    static constexpr int kHeight = 56;

    LeftoverRowDelegate(LeftoversListModel& rows, ManagerRowList& list);
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {400, kHeight};
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

  protected:
    virtual void paintTile(QPainter& p, const QRectF& tile) const = 0;
    virtual void paintNameBlock(QPainter& p, const QRectF& block, int position) const = 0;
    QFont nameFont() const { return kit::systemFont(14, FontWeight::medium); }

    LeftoversListModel& rows_;

  private:
    const ManagerRowList& list_;
};

// An installer file: its file name on one line.
class InstallerRowDelegate final : public LeftoverRowDelegate {
  public:
    using LeftoverRowDelegate::LeftoverRowDelegate;

  protected:
    void paintTile(QPainter& p, const QRectF& tile) const override;
    void paintNameBlock(QPainter& p, const QRectF& block, int position) const override;
};

// An orphan group: its name, and under it the count and the first leftover's path.
class OrphanLeftoverRowDelegate final : public LeftoverRowDelegate {
  public:
    using LeftoverRowDelegate::LeftoverRowDelegate;

  protected:
    void paintTile(QPainter& p, const QRectF& tile) const override;
    void paintNameBlock(QPainter& p, const QRectF& block, int position) const override;
};

}  // namespace brivane::apps_ui
