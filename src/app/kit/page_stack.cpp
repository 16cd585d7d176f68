/*
 * Shows one page at a time and animates a change by painting pictures of the two pages while the
 * real ones are hidden. setCurrentPage takes the pictures and starts progress_; each change of its
 * value repaints, and when it rests finish() drops the pictures and shows the live page. A
 * non-null incoming_ is what marks a transition as running, so the order in which it is set and
 * cleared matters. Focus travels beside this: holdFocusFrom parks it on the stack with its reason
 * in heldFocus_, and handFocusOn passes it to the new page.
 */
#include "app/kit/page_stack.h"

#include <QApplication>
#include <QLayout>
#include <QPainter>
#include <QResizeEvent>

#include "app/kit/animated_value.h"
#include "app/kit/focus_ring.h"

namespace brivane::kit {

namespace {

// Where the effect's page sits and how it looks at `amount` (0: in place, 1: all the way
// to the effect's far state).
void paintPage(QPainter& painter, const QPixmap& picture, const PageTransition::Effect& effect,
               double amount, const QSizeF& size) {
    // There is no outgoing picture when the stack had no page before.
    if (picture.isNull()) {
        return;
    }
    painter.save();
    QPointF offset;
    if (effect.edge) {
        switch (*effect.edge) {
            case Qt::TopEdge:
                offset = {0, -size.height() * amount};
                break;
            case Qt::BottomEdge:
                offset = {0, size.height() * amount};
                break;
            case Qt::LeftEdge:
                offset = {-size.width() * amount, 0};
                break;
            case Qt::RightEdge:
                offset = {size.width() * amount, 0};
                break;
        }
    }
    // Goes from 1 at rest to effect.scale at amount 1: a scale of 0.9 gives 0.95 halfway. A
    // negative amount, from an overshoot, goes past 1.
    const double scale = 1 + (effect.scale - 1) * amount;
    painter.translate(offset + QPointF(size.width() / 2, size.height() / 2));
    painter.scale(scale, scale);
    painter.translate(-size.width() / 2, -size.height() / 2);
    if (effect.fade) {
        painter.setOpacity(std::clamp(1 - amount, 0.0, 1.0));
    }
    // Stretched to the stack's present size, so a resize during the transition leaves no gap. The
    // source rectangle is in the picture's own pixels, which on a dense screen outnumber the
    // logical ones.
    painter.drawPixmap(QRectF(QPointF(0, 0), size), picture, QRectF(picture.rect()));
    painter.restore();
}

QPixmap pictureOf(QWidget* page, const QSize& size) {
    if (page == nullptr) {
        return {};
    }
    // A hidden page may still have its old size and a pending layout; both are settled first, or
    // the picture would show controls in stale places.
    page->resize(size);
    if (page->layout() != nullptr) {
        page->layout()->activate();
    }
    return page->grab();
}

}  // namespace

PageTransition PageTransition::none() {
    PageTransition transition;
    // Without an animation setCurrentPage switches at once.
    transition.animation.reset();
    return transition;
}

PageTransition PageTransition::fade(const Animation& animation) {
    PageTransition transition;
    transition.insertion.fade = true;
    transition.removal.fade = true;
    transition.animation = animation;
    return transition;
}

PageTransition PageTransition::moveAndFade(Qt::Edge insertFrom, Qt::Edge removeTo,
                                           const Animation& animation) {
    PageTransition transition = fade(animation);
    // paintEvent runs the insertion's amount from 1 down to 0 and the removal's from 0 up to 1, so
    // the first edge is where the new page starts and the second is where the old one ends.
    transition.insertion.edge = insertFrom;
    transition.removal.edge = removeTo;
    return transition;
}

PageTransition PageTransition::scaleAndFade(double insertFromScale, const Animation& animation) {
    PageTransition transition = fade(animation);
    transition.insertion.scale = insertFromScale;
    return transition;
}

PageStack::PageStack(QWidget* parent) : QWidget(parent), progress_(new AnimatedValue(this, 1)) {
    // No ring round the whole stack while it holds the focus between two pages.
    setFocusRingShape(this, QRectF(), 0);
    connect(progress_, &AnimatedValue::changed, this, [this] {
        update();
        if (!progress_->isAnimating() && !incoming_.isNull()) {
            finish();
        }
    });
}

PageStack::~PageStack() {
    // Its pages go with it, and tell no stack that is half gone.
    for (const auto& page : pages_) {
        if (page != nullptr) {
            // The base class deletes the child pages after this class's members are gone, and the
            // handler from addPage would then use them.
            disconnect(page, &QObject::destroyed, this, nullptr);
        }
    }
}

void PageStack::addPage(QWidget* page) {
    page->setParent(this);
    page->setGeometry(rect());
    std::erase_if(pages_, [](const QPointer<QWidget>& gone) { return gone == nullptr; });
    pages_.emplace_back(page);
    // The pointer is only compared, not followed. current_ may already read null when its page
    // reports its end, so null counts as a match too.
    connect(page, &QObject::destroyed, this, [this, page] {
        // The page coming in went: no picture of it stays.
        if ((current_ == nullptr || current_.data() == page) && isTransitioning()) {
            current_ = nullptr;
            finish();
        }
    });
    // The first page, or the next one after the current page was deleted, shows at once without a
    // transition or a signal.
    if (current_ == nullptr) {
        current_ = page;
        page->show();
    } else {
        page->hide();
    }
}

double PageStack::transitionProgress() const {
    return progress_->value();
}

bool PageStack::isTransitioning() const {
    return !incoming_.isNull();
}

void PageStack::setCurrentPage(QWidget* page, const PageTransition& transition) {
    if (page == nullptr) {
        return;
    }
    // Asking again for the page that is coming in lets its transition run on.
    if (page == current_) {
        if (!isTransitioning()) {
            showOnlyCurrent();  // whatever else was shown meanwhile goes
        }
        return;
    }
    // A change in midway completes the earlier one first: going from A to B and then to C signals
    // B's end, and C then replaces a B that is fully in place.
    if (isTransitioning()) {
        finish();
    }
    QWidget* previous = current_;
    // Must come before the old page hides, or Qt would move the focus of its hidden control on
    // along the window's chain.
    holdFocusFrom(previous);
    current_ = page;
    page->setGeometry(rect());
    // A hidden stack, or a transition that changes nothing on either side, switches at once but
    // still hands the focus on and signals the end.
    const bool animated = transition.animation && isVisible() &&
                          !(transition.insertion.isIdentity() && transition.removal.isIdentity());
    if (!animated) {
        if (previous != nullptr) {
            previous->hide();
        }
        page->show();
        page->raise();
        handFocusOn();
        emit transitionFinished();
        return;
    }
    transition_ = transition;
    progress_->setValue(0);  // before the pictures exist, so this jump finishes nothing
    outgoing_ = pictureOf(previous, size());
    incoming_ = pictureOf(page, size());
    if (previous != nullptr) {
        previous->hide();
    }
    page->hide();
    progress_->animateTo(1, transition.animation);
}

void PageStack::finish() {
    // Cleared before the value is set, so the changed handler sees no transition and does not call
    // finish() again.
    incoming_ = {};
    outgoing_ = {};
    progress_->setValue(1);
    showOnlyCurrent();
    if (current_ != nullptr) {
        current_->raise();
    }
    // Comes after the page is shown, so that its control can take the focus. The signal goes last,
    // when a slot can already start the next change.
    handFocusOn();
    update();
    emit transitionFinished();
}

void PageStack::showOnlyCurrent() {
    for (const auto& page : pages_) {
        // isHidden() reads the page's own flag, so this also works while the stack itself is not
        // on screen.
        if (page != nullptr && page != current_ && !page->isHidden()) {
            page->hide();
        }
    }
    if (current_ != nullptr && current_->isHidden()) {
        current_->show();
        current_->raise();
    }
}

QWidget* PageStack::windowFocus() const {
    QWidget* focus = QApplication::focusWidget();
    if (focus != nullptr && focus->window() == window()) {
        return focus;
    }
    // While another window is active, this is the control that gets the focus when this window
    // becomes active again.
    return window()->focusWidget();
}

Qt::FocusReason PageStack::ringReason() const {
    // Shown by the ring, it came from the keyboard and goes on as the keyboard's.
    return focusRingWidget() != nullptr ? Qt::TabFocusReason : Qt::OtherFocusReason;
}

QWidget* PageStack::firstTabStop(const QWidget* except) const {
    if (current_ == nullptr) {
        return nullptr;
    }
    // The chain is a ring through the whole window, so the walk ends on returning to the page and
    // skips what lies outside it. A control with a focus proxy is passed over, since it would send
    // the focus elsewhere.
    for (QWidget* next = current_->nextInFocusChain(); next != nullptr && next != current_;
         next = next->nextInFocusChain()) {
        if (next != except && current_->isAncestorOf(next) &&
            (next->focusPolicy() & Qt::TabFocus) && next->isVisibleTo(current_) &&
            next->isEnabled() && next->focusProxy() == nullptr) {
            return next;
        }
    }
    return nullptr;
}

void PageStack::holdFocusFrom(QWidget* page) {
    QWidget* focus = windowFocus();
    // Focus outside the old page stays there; with nothing held, handFocusOn later does nothing.
    if (page == nullptr || focus == nullptr || (focus != page && !page->isAncestorOf(focus))) {
        return;
    }
    heldFocus_ = ringReason();
    setFocus(Qt::OtherFocusReason);
}

void PageStack::receiveFocus(Qt::FocusReason reason) {
    heldFocus_ = reason;
    setFocus(Qt::OtherFocusReason);
    // During a transition the focus waits on this stack until finish() hands it on.
    if (!isTransitioning()) {
        handFocusOn();
    }
}

void PageStack::handFocusOn() {
    if (!heldFocus_ || current_ == nullptr) {
        return;
    }
    const Qt::FocusReason reason = *heldFocus_;
    // Used up even if the focus has moved, so a later change cannot pull it back with an old
    // reason.
    heldFocus_.reset();
    if (windowFocus() != this) {
        return;  // the user has moved it meanwhile
    }
    if (QWidget* next = firstTabStop()) {
        next->setFocus(reason);
        return;
    }
    // The page's own stack is still bringing its screen in: it hands the focus on.
    for (auto* inner : current_->findChildren<PageStack*>()) {
        if (inner->isTransitioning() && inner->isVisibleTo(current_)) {
            inner->receiveFocus(reason);
            return;
        }
    }
}

bool PageStack::focusNextPrevChild(bool next) {
    // Qt moves the focus of a control that hides or is disabled on as a Tab would, along
    // the window's chain: out of the page, to the sidebar's first entry, with the ring.
    QWidget* focus = windowFocus();
    if (focus != nullptr && current_ != nullptr && current_->isAncestorOf(focus) &&
        (!focus->isVisible() || !focus->isEnabled())) {
        // Read before the focus moves, since the ring may change with it.
        const Qt::FocusReason reason = ringReason();
        if (QWidget* stop = firstTabStop(focus)) {
            stop->setFocus(reason);
        } else {
            // With no other stop in the page, the stack keeps the focus so that it does not leave
            // for the rest of the window.
            setFocus(Qt::OtherFocusReason);
        }
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}

void PageStack::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Its clock stops while it is hidden: shown again, it shows its page, not a picture
    // of a moment gone.
    if (isTransitioning()) {
        finish();
    }
}

void PageStack::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Hidden pages are resized too, so each already fits when its turn comes.
    for (const auto& page : pages_) {
        if (page != nullptr) {
            page->setGeometry(rect());
        }
    }
}

void PageStack::paintEvent(QPaintEvent*) {
    if (!isTransitioning()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The room above 1 lets a spring overshoot: at 1.1 a page coming from the right of a stack 800
    // wide has amount -0.1 and sits 80 past its place, to the left.
    const double p = std::clamp(progress_->value(), 0.0, 1.5);
    paintPage(painter, outgoing_, transition_.removal, p, QSizeF(size()));
    // Painted second, so the new page covers the old one, as it does once finish() raises it.
    paintPage(painter, incoming_, transition_.insertion, 1 - p, QSizeF(size()));
}

}  // namespace brivane::kit
