// Cards shown over a window's content: each on a backdrop that covers the content and
// takes every mouse, wheel and key event aimed past the card, while keyboard focus stays
// inside the topmost card (Tab and Shift+Tab go round it). Layers stack by their z value.
#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <vector>

namespace brivane::kit {

class OverlayHost : public QWidget {
    Q_OBJECT
  public:
    // Covers `content` whole, above its other children.
    explicit OverlayHost(QWidget* content);
    ~OverlayHost() override;

    // Shows the card centred over a backdrop of `backdrop` colour. A card already shown
    // moves to its new z value. While shown the card is a child of the host (and goes
    // with it); dismiss hands it back without a parent.
    void present(QWidget* card, QColor backdrop = QColor(0, 0, 0, 115), int z = 0);
    void dismiss(QWidget* card);
    bool isPresenting() const { return !layers_.empty(); }
    QWidget* topCard() const;

  signals:
    // A click landed on a card's backdrop, outside the card.
    void backdropClicked(QWidget* card);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    class Layer;

    void arrange();
    void keepFocusInTopCard();
    bool isInside(QWidget* widget, QWidget* card) const;
    void moveFocus(QWidget* card, bool forward);

    QPointer<QWidget> content_;
    std::vector<Layer*> layers_;
};

}  // namespace brivane::kit
