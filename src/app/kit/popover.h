// A popup anchored to a widget (usually the button that opens it), with an arrow that
// points at it. A click outside it or Escape closes it; so does a click on the anchor,
// which then does not open it again. The owner keeps its "shown" flag and clears it on
// `closed`.
#pragma once

#include <QBrush>
#include <QPointer>
#include <QWidget>

#include "app/kit/popover_placement.h"

namespace brivane::kit {

class Popover final : public QWidget {
    Q_OBJECT
  public:
    // The content is laid into the bubble at its size hint (its height for that width
    // when it has one) and kept by the popover. `background` fills the bubble, arrow
    // included; a gradient in object mode spans the bubble's bounds.
    Popover(QWidget* anchor, QWidget* content, PopoverEdge anchorEdge, QBrush background,
            QWidget* parent = nullptr);

    // Places the popover by its anchor and shows it; again while shown, places it anew.
    void open();
    QWidget* content() const { return content_; }
    QWidget* anchor() const { return anchor_; }
    const PopoverPlacement& placement() const { return placement_; }

  signals:
    // Hidden, however: an outside click, Escape or close().
    void closed();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    QPointer<QWidget> anchor_;
    QWidget* content_;
    PopoverEdge anchorEdge_;
    QBrush background_;
    PopoverPlacement placement_;
};

// The bubble's outline for a placement: the content's rounded rectangle with the arrow on
// its edge, in the popover's coordinates.
QPainterPath popoverShape(const PopoverPlacement& placement, const PopoverMetrics& metrics = {});

}  // namespace brivane::kit
