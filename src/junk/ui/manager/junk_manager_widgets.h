// Small pieces of the junk manager screen: the header's plain buttons (Back, the cleanup
// diagnostics entry with its dot), the hairline dividers, the painted row of the node
// list with where its check box lies, and the card that asks before a select-all would
// take personal data.
#pragma once

#include <QAbstractButton>
#include <QStyledItemDelegate>
#include <functional>
#include <string>

#include "junk/ui/cards/junk_file_removal_cards.h"
#include "junk/viewmodel/junk_cleanup_vocabulary.h"
#include "scan/scan_node.h"

namespace brivane::junk::ui {

// A symbol (optional) and a text with no chrome, lit a little under the pointer, with a
// focus ring from the keyboard. An amber dot follows the text while `dotted`.
class JunkHeaderButton : public QAbstractButton {
    Q_OBJECT
  public:
    JunkHeaderButton(std::string symbol, const QString& text, double fontSize, QColor color,
                     QWidget* parent = nullptr);
    void setDotted(bool dotted);
    bool isDotted() const { return dotted_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    std::string symbol_;
    double fontSize_;
    QColor color_;
    bool dotted_ = false;
    bool hovered_ = false;
};

// A 1-point line in white at `opacity`, upright or lying.
QWidget* junkDivider(Qt::Orientation orientation, double opacity, QWidget* parent);

// The text part of a node-list row: the name over the safety badge (in the two
// categories that have one) and the total size, and the selected-size pill at the end.
// `focused`: the row is the node in focus (the name bold and brighter).
struct JunkNodeFilterRow {
    static void paint(QPainter& painter, const QRectF& rect, const ScanNode& node,
                      JunkCleanupManagerCategory category, bool focused);
    // The name's box beside the selected-size pill, and whether the name, in the weight of
    // the row's state, is cut short in it (its tooltip then holds it whole).
    static QRectF nameRect(const QRectF& rect, const ScanNode& node,
                           JunkCleanupManagerCategory category, bool focused);
    static bool nameIsCut(const QRectF& rect, const ScanNode& node,
                          JunkCleanupManagerCategory category, bool focused);
};

// Paints the node list's rows: the check box, then the JunkNodeFilterRow; the focused row
// on a faint tile.
class JunkNodeFilterRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
  public:
    JunkNodeFilterRowDelegate(std::function<const ScanNode*(const QModelIndex&)> nodeAt,
                              QObject* parent = nullptr);
    void setCategory(JunkCleanupManagerCategory category) { category_ = category; }
    void setFocusedNode(const ScanNode* node) { focused_ = node; }
    static int rowHeight(JunkCleanupManagerCategory category);
    // The 22 x 22 click area of the check box in a row's rectangle.
    static QRectF checkboxRect(const QRectF& row);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // A name cut short in its row reads whole where the pointer rests on it.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

  signals:
    // A click on the check box (with the modifiers held) or elsewhere on the row.
    void checkboxClicked(const QModelIndex& index, Qt::KeyboardModifiers modifiers);
    void rowClicked(const QModelIndex& index);

  protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

  private:
    static QRectF tileRect(const QRectF& row);
    QRectF textRect(const QRectF& row) const;
    std::function<const ScanNode*(const QModelIndex&)> nodeAt_;
    JunkCleanupManagerCategory category_ = JunkCleanupManagerCategory::systemJunk;
    const ScanNode* focused_ = nullptr;
};

// The row of the four safety badges shown above the Xcode nodes, recommended to
// confirm; a second row takes what `width` cannot.
class XcodeSafetyLegend : public QWidget {
    Q_OBJECT
  public:
    explicit XcodeSafetyLegend(int width, QWidget* parent = nullptr);
};

// Whether a click with these modifiers selects only its node (Option on the original;
// Alt, and Ctrl because desktops often take Alt+click).
bool isSelectOnlyClick(Qt::KeyboardModifiers modifiers);

// "Select all of these?": Cancel, Select All Anyway, and Select Safe Only, which Return
// gives; Escape cancels.
class JunkRiskySelectionCard : public JunkCardContent {
    Q_OBJECT
  public:
    JunkRiskySelectionCard(std::function<void()> onCancel, std::function<void()> onSelectAll,
                           std::function<void()> onSelectSafe, QWidget* parent = nullptr);
    JunkButton* selectAllButton() const { return selectAll_; }

  private:
    JunkButton* selectAll_ = nullptr;
};

}  // namespace brivane::junk::ui
