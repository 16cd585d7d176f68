// Cards shown over a window's content: each on a backdrop that covers the content and
// takes every mouse, wheel and key event aimed past the card, while keyboard focus stays
// inside the topmost card (Tab and Shift+Tab go round it). Layers stack by their z value.
// Escape and Return act on the topmost card only, through the actions it was shown with.
#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>

class QKeyEvent;
#include <vector>

namespace brivane::kit {

// What the keys do on a card. Escape runs `cancel` and Return (or Enter) runs
// `defaultAction`, each at most once while the card is shown, and not while the card is
// disabled. A card without a cancel action ignores Escape; without a default action,
// Return presses the button that has the focus inside the card, if any.
struct CardActions {
    std::function<void()> cancel;
    std::function<void()> defaultAction;
};

class OverlayHost : public QWidget {
    Q_OBJECT
  public:
    // Covers `content` whole, above its other children.
    explicit OverlayHost(QWidget* content);
    ~OverlayHost() override;

    // Shows the card centred over a backdrop of `backdrop` colour. A card already shown
    // moves to its new z value. While shown the card is a child of the host (and goes
    // with it); dismiss hands it back without a parent. Presenting it again renews its
    // actions.
    void present(QWidget* card, QColor backdrop = QColor(0, 0, 0, 115), int z = 0,
                 CardActions actions = {});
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
    // Escape and Return on the top layer; true when the key was taken.
    bool handleActionKey(Layer* layer, QKeyEvent* key, bool isPress);

    QPointer<QWidget> content_;
    std::vector<Layer*> layers_;
};

}  // namespace brivane::kit
