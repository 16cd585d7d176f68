// The small three-state check box in front of the junk manager's and the scan detail's
// rows: a faint box when nothing is selected, a dark green bar when part is, a dark green
// tick on a raised white box when all is. It only draws; a row or a button around it
// takes the click.
#pragma once

#include <QAbstractButton>
#include <QPainter>
#include <QRectF>
#include <QWidget>

#include "scan/scan_node.h"

namespace brivane::junk::ui {

// The box's side; callers frame it in a larger click area.
inline constexpr double kAdaptiveJunkCheckboxSide = 14;

// Paints the box centred in `frame`.
void paintAdaptiveJunkCheckbox(QPainter& painter, const QRectF& frame, NodeSelectionState state);

class AdaptiveJunkCheckbox : public QWidget {
    Q_OBJECT
  public:
    explicit AdaptiveJunkCheckbox(NodeSelectionState state = NodeSelectionState::unselected,
                                  QWidget* parent = nullptr);
    NodeSelectionState selectionState() const { return state_; }
    void setSelectionState(NodeSelectionState state);
    QSize sizeHint() const override { return {14, 14}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    NodeSelectionState state_;
};

// A plain, chrome-less button of `side` x `side` whose whole square takes the click and
// whose face is the check box; it shows a focus ring when reached by the keyboard.
class AdaptiveJunkCheckboxButton : public QAbstractButton {
    Q_OBJECT
  public:
    explicit AdaptiveJunkCheckboxButton(int side, QWidget* parent = nullptr);
    NodeSelectionState selectionState() const { return state_; }
    void setSelectionState(NodeSelectionState state);
    // The keyboard modifiers held at the last click, read by callers that give a modified
    // click its own meaning.
    Qt::KeyboardModifiers clickModifiers() const { return clickModifiers_; }
    QSize sizeHint() const override { return {side_, side_}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    int side_;
    NodeSelectionState state_ = NodeSelectionState::unselected;
    Qt::KeyboardModifiers clickModifiers_ = Qt::NoModifier;
};

}  // namespace brivane::junk::ui
