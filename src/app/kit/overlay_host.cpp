#include "app/kit/overlay_host.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGraphicsEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "app/kit/animated_value.h"
#include "app/kit/focus_ring.h"

namespace brivane::kit {

namespace {

// A card's picture as far in as `presence` says: scaled from 0.96 about its centre and
// faded. A spring's overshoot neither grows it past its size nor brightens it.
void paintPresence(QPainter& painter, const QPixmap& picture, const QPointF& at, double presence) {
    const double p = std::clamp(presence, 0.0, 1.0);
    const QSizeF size = picture.deviceIndependentSize();
    const QPointF centre = at + QPointF(size.width() / 2, size.height() / 2);
    const double scale = 0.96 + 0.04 * p;
    painter.save();
    painter.setOpacity(painter.opacity() * p);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
    painter.drawPixmap(at, picture);
    painter.restore();
}

// Draws the live card as far in as its layer's presence, while it enters.
class PresenceEffect final : public QGraphicsEffect {
  public:
    PresenceEffect(QObject* parent, std::function<double()> presence)
        : QGraphicsEffect(parent), presence_(std::move(presence)) {}

  protected:
    void draw(QPainter* painter) override {
        QPoint offset;
        const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, NoPad);
        paintPresence(*painter, picture, offset, presence_());
    }

  private:
    std::function<double()> presence_;
};

}  // namespace

// One backdrop with its card. It accepts every input event that reaches it, so nothing
// passes through to the content underneath.
class OverlayHost::Layer final : public QWidget {
  public:
    Layer(OverlayHost* host, QWidget* card, QColor backdrop, int z, CardActions actions)
        : QWidget(host),
          card(card),
          backdrop(backdrop),
          z(z),
          actions(std::move(actions)),
          presence(new AnimatedValue(this, 1)) {
        setFocusPolicy(Qt::NoFocus);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(card, 0, Qt::AlignCenter);
        connect(presence, &AnimatedValue::changed, this, [this] { moved(); });
    }

    // Moves the card in by the animation, drawn through an effect until it rests.
    void enter(const Animation& animation) {
        presence->setValue(0);
        if (card != nullptr && card->graphicsEffect() == nullptr) {
            effect = new PresenceEffect(card, [this] { return presence->value(); });
            card->setGraphicsEffect(effect);
        }
        presence->animateTo(1, animation);
    }

    // Moves a picture of the card out by the animation and goes once it is out.
    void leave(const Animation& animation) {
        endEffect();
        if (card != nullptr) {
            // The picture as it stands now, its backdrop and place; the card goes back.
            leavingAt = card->pos();
            leaving = card->grab();
        }
        card = nullptr;
        setAttribute(Qt::WA_TransparentForMouseEvents);
        presence->animateTo(0, animation);
        if (!presence->isAnimating()) {
            moved();
        }
    }
    bool isLeaving() const { return testAttribute(Qt::WA_TransparentForMouseEvents); }

    QPointer<QWidget> card;
    QColor backdrop;
    int z;
    CardActions actions;
    AnimatedValue* presence;
    bool cancelled = false;  // Escape has run the cancel action
    bool defaulted = false;  // Return has run the default action

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QColor shade = backdrop;
        shade.setAlphaF(shade.alphaF() *
                        static_cast<float>(std::clamp(presence->value(), 0.0, 1.0)));
        painter.fillRect(rect(), shade);
        if (!leaving.isNull()) {
            paintPresence(painter, leaving, leavingAt, presence->value());
        }
    }
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        emit static_cast<OverlayHost*>(parentWidget())->backdropClicked(card);
    }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
    void mouseMoveEvent(QMouseEvent* event) override { event->accept(); }
    void wheelEvent(QWheelEvent* event) override { event->accept(); }
    void keyPressEvent(QKeyEvent* event) override { event->accept(); }
    void keyReleaseEvent(QKeyEvent* event) override { event->accept(); }
    void contextMenuEvent(QContextMenuEvent* event) override { event->accept(); }

  private:
    void moved() {
        update();
        if (effect != nullptr) {
            effect->update();
        }
        if (presence->isAnimating()) {
            return;
        }
        if (isLeaving()) {
            hide();
            deleteLater();
            static_cast<OverlayHost*>(parentWidget())->arrange();
        } else {
            endEffect();  // at rest the card paints itself again
        }
    }
    void endEffect() {
        if (effect != nullptr && card != nullptr && card->graphicsEffect() == effect) {
            card->setGraphicsEffect(nullptr);  // deletes it
        }
        effect = nullptr;
    }

    QPointer<QGraphicsEffect> effect;
    QPixmap leaving;
    QPoint leavingAt;

  public:
    // The control that held the focus when the card came (the one that opened it), and
    // whether the keyboard had put it there: the focus goes back to it when the card goes.
    QPointer<QWidget> opener;
    Qt::FocusReason openerReason = Qt::OtherFocusReason;
};

OverlayHost::OverlayHost(QWidget* content) : QWidget(content), content_(content) {
    setAttribute(Qt::WA_NoSystemBackground);
    content->installEventFilter(this);
    setGeometry(content->rect());
    hide();
}

OverlayHost::~OverlayHost() {
    if (!layers_.empty()) {
        qApp->removeEventFilter(this);
    }
}

QWidget* OverlayHost::topCard() const {
    return layers_.empty() ? nullptr : layers_.back()->card.data();
}

double OverlayHost::presence(const QWidget* card) const {
    for (const Layer* layer : layers_) {
        if (layer->card == card) {
            return layer->presence->value();
        }
    }
    return 0;
}

bool OverlayHost::isMoving() const {
    const auto moving = [](const Layer* layer) {
        return layer != nullptr && layer->presence->isAnimating();
    };
    return std::any_of(layers_.begin(), layers_.end(), moving) ||
           std::any_of(leaving_.begin(), leaving_.end(),
                       [&](const QPointer<Layer>& layer) { return moving(layer.data()); });
}

void OverlayHost::present(QWidget* card, QColor backdrop, int z, CardActions actions,
                          std::optional<Animation> animation) {
    if (card == nullptr) {
        return;
    }
    // Shown again, the card keeps the control it goes back to.
    QPointer<QWidget> opener;
    Qt::FocusReason openerReason = Qt::OtherFocusReason;
    if (const Layer* shown = layerOf(card)) {
        opener = shown->opener;
        openerReason = shown->openerReason;
    } else if (QWidget* focus = QApplication::focusWidget();
               focus != nullptr && focus->window() == window() && !isInside(focus, card)) {
        opener = focus;
        openerReason = focusRingWidget() == focus ? Qt::TabFocusReason : Qt::OtherFocusReason;
    }
    remove(card, std::nullopt, false);
    if (layers_.empty()) {
        qApp->installEventFilter(this);
    }
    auto* layer = new Layer(this, card, backdrop, z, std::move(actions));
    layer->opener = opener;
    layer->openerReason = openerReason;
    // Kept in z order; among equal z the newest is on top.
    const auto at = std::upper_bound(layers_.begin(), layers_.end(), z,
                                     [](int value, const Layer* l) { return value < l->z; });
    layers_.insert(at, layer);
    card->show();
    arrange();
    if (animation) {
        layer->enter(*animation);
    }
    keepFocusInTopCard();
}

OverlayHost::Layer* OverlayHost::layerOf(const QWidget* card) const {
    const auto found = std::find_if(layers_.begin(), layers_.end(),
                                    [card](const Layer* l) { return l->card == card; });
    return found == layers_.end() ? nullptr : *found;
}

void OverlayHost::dismiss(QWidget* card, std::optional<Animation> animation) {
    remove(card, std::move(animation), true);
}

void OverlayHost::remove(QWidget* card, std::optional<Animation> animation, bool giveFocusBack) {
    const auto found = std::find_if(layers_.begin(), layers_.end(),
                                    [card](const Layer* l) { return l->card == card; });
    if (found == layers_.end()) {
        return;
    }
    Layer* layer = *found;
    layers_.erase(found);
    // The focus the card held, or none at all, goes back to the control that opened it;
    // focus the user has put elsewhere meanwhile stays there.
    QWidget* focus = QApplication::focusWidget();
    const bool focusWasInCard = focus == nullptr || isInside(focus, card) || isInside(focus, layer);
    const QPointer<QWidget> opener = layer->opener;
    const Qt::FocusReason openerReason = layer->openerReason;
    const bool leaves = animation && layer->isVisible() && card != nullptr && card->isVisible();
    if (leaves) {
        layer->leave(*animation);
        leaving_.emplace_back(layer);
    }
    if (card != nullptr && card->parentWidget() == layer) {
        card->hide();
        card->setParent(nullptr);  // back to the caller, who owns the card
    }
    if (!leaves) {
        layer->deleteLater();
        layer->hide();
    }
    if (layers_.empty()) {
        qApp->removeEventFilter(this);
    }
    arrange();
    QWidget* top = topCard();
    if (giveFocusBack && focusWasInCard && opener != nullptr && opener->isVisible() &&
        opener->isEnabled() && (top == nullptr ? !isAncestorOf(opener) : isInside(opener, top))) {
        opener->setFocus(openerReason);
    }
    keepFocusInTopCard();
}

void OverlayHost::arrange() {
    if (content_ != nullptr) {
        setGeometry(content_->rect());
    }
    std::erase_if(leaving_, [](const QPointer<Layer>& layer) {
        return layer == nullptr || !layer->isVisible();
    });
    setVisible(!layers_.empty() || !leaving_.empty());
    // Cards on their way out take no input from what lies below.
    setAttribute(Qt::WA_TransparentForMouseEvents, layers_.empty());
    raise();
    for (const QPointer<Layer>& layer : leaving_) {
        layer->setGeometry(rect());
    }
    for (Layer* layer : layers_) {
        layer->setGeometry(rect());
        layer->show();
        layer->raise();
    }
}

bool OverlayHost::isInside(QWidget* widget, QWidget* card) const {
    return widget != nullptr && card != nullptr && (widget == card || card->isAncestorOf(widget));
}

void OverlayHost::keepFocusInTopCard() {
    QWidget* card = topCard();
    if (card == nullptr || isInside(QApplication::focusWidget(), card)) {
        return;
    }
    moveFocus(card, true);
}

void OverlayHost::moveFocus(QWidget* card, bool forward) {
    std::vector<QWidget*> chain;
    for (QWidget* w = card->nextInFocusChain(); w != nullptr && w != card;
         w = w->nextInFocusChain()) {
        if (card->isAncestorOf(w) && w->isVisibleTo(card) && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus) != 0) {
            chain.push_back(w);
        }
    }
    if (chain.empty()) {
        card->setFocusPolicy(std::max(card->focusPolicy(), Qt::ClickFocus));
        card->setFocus(Qt::OtherFocusReason);
        return;
    }
    const auto current = std::find(chain.begin(), chain.end(), QApplication::focusWidget());
    QWidget* next = nullptr;
    if (current == chain.end()) {
        next = forward ? chain.front() : chain.back();
    } else if (forward) {
        next = std::next(current) == chain.end() ? chain.front() : *std::next(current);
    } else {
        next = current == chain.begin() ? chain.back() : *std::prev(current);
    }
    next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

namespace {

enum class ActionKey { none, escape, enter };

ActionKey actionKey(const QKeyEvent* key) {
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        return ActionKey::none;
    }
    switch (key->key()) {
        case Qt::Key_Escape:
            return ActionKey::escape;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return ActionKey::enter;
        default:
            return ActionKey::none;
    }
}

// A widget that types Return itself: the line break belongs to the text.
bool takesReturn(const QWidget* widget) {
    return widget != nullptr &&
           (widget->inherits("QPlainTextEdit") || widget->inherits("QTextEdit")) &&
           !widget->property("readOnly").toBool();
}

}  // namespace

bool OverlayHost::handleActionKey(Layer* layer, QKeyEvent* key, bool isPress) {
    const ActionKey which = actionKey(key);
    if (which == ActionKey::none) {
        return false;
    }
    QWidget* card = layer->card;
    QWidget* focus = QApplication::focusWidget();
    const bool focusInCard = isInside(focus, card);
    std::function<void()> action;
    bool* once = nullptr;
    if (which == ActionKey::escape) {
        action = layer->actions.cancel;
        once = &layer->cancelled;
    } else {
        if (focusInCard && takesReturn(focus)) {
            return false;
        }
        action = layer->actions.defaultAction;
        once = &layer->defaulted;
        if (!action) {
            // No default: Return presses the focused button, as Space does.
            auto* button = focusInCard ? qobject_cast<QAbstractButton*>(focus) : nullptr;
            if (button == nullptr) {
                return !focusInCard;  // the focused widget may want it; the content may not
            }
            if (isPress && !key->isAutoRepeat() && button->isEnabled()) {
                button->click();
            }
            return true;
        }
    }
    if (!isPress) {
        return true;  // the press was ours, so is its release
    }
    if (action && !*once && !key->isAutoRepeat() && card != nullptr && card->isEnabled()) {
        *once = true;
        action();  // may dismiss the card; the layer goes later
    }
    return true;
}

bool OverlayHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_ && event->type() == QEvent::Resize) {
        arrange();
        return false;
    }
    QWidget* card = topCard();
    if (card == nullptr || !isVisible()) {
        return false;
    }
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride: {
            auto* target = qobject_cast<QWidget*>(watched);
            if (target == nullptr || target->window() != window()) {
                return false;  // another window's keys
            }
            auto* key = static_cast<QKeyEvent*>(event);
            if (event->type() == QEvent::ShortcutOverride) {
                if (actionKey(key) != ActionKey::none) {
                    event->accept();  // delivered as a key press, not as a window shortcut
                    return true;
                }
            } else if (handleActionKey(layers_.back(), key, event->type() == QEvent::KeyPress)) {
                return true;
            }
            if (!isInside(target, card)) {
                return true;  // nothing reaches the content while a card is up
            }
            if (event->type() == QEvent::KeyPress &&
                (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
                moveFocus(card,
                          key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
                return true;
            }
            return false;
        }
        case QEvent::FocusIn: {
            auto* target = qobject_cast<QWidget*>(watched);
            if (target != nullptr && target->window() == window() && !isInside(target, card)) {
                QMetaObject::invokeMethod(
                    this, [this] { keepFocusInTopCard(); }, Qt::QueuedConnection);
            }
            return false;
        }
        default:
            return false;
    }
}

}  // namespace brivane::kit
