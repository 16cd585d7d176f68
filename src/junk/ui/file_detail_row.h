// One row of a findings tree as the junk manager's file table and the scan detail's file
// list show it, painted whole so a list delegate draws thousands of rows without a widget
// each: indent, check box, icon tile, the name cut in the middle, the "Admin Required"
// and "Personal Data" badges, the total size and the chevron of a folder. A click on the
// line of a folder expands it, on the line of a finding toggles its selection; the check
// box always toggles the selection. The row only says what was hit; the list acts.
#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QStyledItemDelegate>
#include <functional>
#include <string_view>

#include "scan/scan_node.h"

namespace brivane::junk::ui {

inline constexpr double kFileDetailRowHeight = 46;  // 30 plus 8 above and below
inline constexpr double kFileDetailRowIndent = 24;

// A node with a non-empty child list; an empty list is a leaf here.
bool isExpandableFileRow(const ScanNode& node);
bool showsPersonalDataBadge(const ScanNode& node);
QString adminRequiredBadgeText();
QString adminRequiredBadgeToolTip();
QString personalDataBadgeText();
QString personalDataBadgeToolTip();

// Where the parts of a row lie in `rect`; empty rectangles for parts it does not show.
struct FileDetailRowParts {
    QRectF line;
    QRectF checkbox;  // the 30 x 30 click area
    QRectF icon;
    QRectF name;
    QString shownName;
    QRectF adminBadge;
    QRectF personalBadge;
    QRectF size;
    QString sizeText;
    QRectF chevron;  // the 30 x 30 click area of a folder
};

FileDetailRowParts fileDetailRowLayout(const ScanNode& node, int level, const QRectF& rect);

enum class FileDetailRowHit { none, checkbox, chevron, line };
FileDetailRowHit fileDetailRowHit(const FileDetailRowParts& parts, QPointF point);

enum class FileDetailRowAction { none, toggleSelection, toggleExpansion };
FileDetailRowAction fileDetailRowAction(const ScanNode& node, FileDetailRowHit hit);

// The badge's tool tip under `point`, or empty.
QString fileDetailRowToolTip(const FileDetailRowParts& parts, QPointF point);

struct FileDetailRowLook {
    QColor themeColor;
    bool expanded = false;
    // The keyboard's current row in a focused list.
    bool current = false;
};

void paintFileDetailRow(QPainter& painter, const QRectF& rect, const ScanNode& node, int level,
                        const FileDetailRowLook& look);

// Paints every row of an item view as a FileDetailRow. `nodeAt` gives the node behind an
// index (null for none); the depth is the index's, and a tree view's expanded flag is the
// row's. Clicks come back as requests; the list decides what they do.
class FileDetailRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    FileDetailRowDelegate(std::function<const ScanNode*(const QModelIndex&)> nodeAt,
                          QColor themeColor, QObject* parent = nullptr);
    void setThemeColor(const QColor& color) { themeColor_ = color; }
    static int levelOf(const QModelIndex& index);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

  signals:
    void selectionToggleRequested(const QModelIndex& index);
    void expansionToggleRequested(const QModelIndex& index);

  protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

  private:
    std::function<const ScanNode*(const QModelIndex&)> nodeAt_;
    QColor themeColor_;
};

}  // namespace brivane::junk::ui
