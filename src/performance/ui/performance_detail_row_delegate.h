// Paints one task of the detail manager's list, the row as a whole, with no widget of its
// own: check box, icon, runtime dot, title, subtitle, signer or status pill and scope
// badge, and the trailing Restart, settings and help buttons. Clicks and keys on a row
// are told back by what they hit; every row has the same height, so the list never
// measures its rows.
#pragma once

#include <QRectF>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>

#include "performance/viewmodel/performance_task_list_model.h"
#include "performance/viewmodel/performance_view_model_types.h"

namespace brivane::performance::ui {

// Where a row's parts lie in its rectangle; empty rectangles for parts it does not show.
struct PerformanceDetailRowLayout {
    QRectF checkbox;
    QRectF icon;
    QRectF dot;
    QRectF title;
    QRectF subtitle;
    QRectF thirdLine;
    QRectF pill;
    QRectF badge;
    QRectF restart;
    QRectF settings;
    QRectF help;
};

class PerformanceDetailRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
  public:
    static constexpr int kRowHeight = 88;

    enum class Hit { none, row, restart, settings, help };

    // `rowAt` gives the list's row for a model index; the category decides the variant.
    PerformanceDetailRowDelegate(std::function<const PerformanceTaskRow*(int)> rowAt,
                                 QObject* parent = nullptr);
    void setCategory(PerformanceDetailCategory category) { category_ = category; }

    PerformanceDetailRowLayout layoutOf(const PerformanceTaskRow& row, const QRectF& rect) const;
    Hit hitAt(const PerformanceTaskRow& row, const QRectF& rect, QPointF point) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

  signals:
    // A click on a row: on one of its buttons, or anywhere else (`Hit::row`).
    void activated(int row, PerformanceDetailRowDelegate::Hit hit, QRect rect);

  protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

  private:
    std::function<const PerformanceTaskRow*(int)> rowAt_;
    PerformanceDetailCategory category_ = PerformanceDetailCategory::maintenance;
};

}  // namespace brivane::performance::ui
