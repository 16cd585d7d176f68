// Cards shown over a window's content: each on a backdrop that covers the content and
// takes every mouse, wheel and key event aimed past the card, while keyboard focus stays
// inside the topmost card (Tab and Shift+Tab go round it). Layers stack by their z value.
// Escape and Return act on the topmost card only, through the actions it was shown with.
// When a card goes, the focus it held goes back to the control that had it when the card
// came (the one that opened it), the keyboard's ring with it if it had the ring then.
// Given an animation, a card enters and leaves with a scale from 0.96 and a fade, its
// backdrop fading with it, frame by frame on the kit's clock while it moves.
#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "app/core/animation.h"

class QKeyEvent;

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
    // With an animation the card and its backdrop move in by it (a card that already has
    // a graphics effect only fades its backdrop); without one they show at once.
    void present(QWidget* card, QColor backdrop = QColor(0, 0, 0, 115), int z = 0,
                 CardActions actions = {}, std::optional<Animation> animation = std::nullopt);
    // With an animation a picture of the card moves out by it, over a backdrop that takes
    // no more input; the card itself is handed back at once either way.
    void dismiss(QWidget* card, std::optional<Animation> animation = std::nullopt);
    bool isPresenting() const { return !layers_.empty(); }
    QWidget* topCard() const;
    // How far a shown card has come in: 0 out, 1 at rest in place; 0 for a card not shown.
    double presence(const QWidget* card) const;
    // Some card is entering or leaving.
    bool isMoving() const;

  signals:
    // A click landed on a card's backdrop, outside the card.
    void backdropClicked(QWidget* card);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    class Layer;

    Layer* layerOf(const QWidget* card) const;
    // Takes the card's layer away; `giveFocusBack` hands the focus it held back to the
    // control that held it when the card came.
    void remove(QWidget* card, std::optional<Animation> animation, bool giveFocusBack);
    void arrange();
    void keepFocusInTopCard();
    bool isInside(QWidget* widget, QWidget* card) const;
    void moveFocus(QWidget* card, bool forward);
    // Escape and Return on the top layer; true when the key was taken.
    bool handleActionKey(Layer* layer, QKeyEvent* key, bool isPress);

    QPointer<QWidget> content_;
    std::vector<Layer*> layers_;
    std::vector<QPointer<Layer>> leaving_;  // pictures of dismissed cards moving out
};

}  // namespace brivane::kit
