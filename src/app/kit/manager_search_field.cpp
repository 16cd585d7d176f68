/*
 * Runs a search control that folds to a magnifier and springs open to a text input. Mouse, key,
 * focus and hover events go to state_, which decides whether the field is active, lit or a tab
 * stop. apply() then carries that decision to the text input, the focus policy and the animation,
 * whose steps change the width and so lead to resizeEvent. Focus moves between the field itself
 * and the text input inside it, so both are watched.
 */
#include "app/kit/manager_search_field.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <cmath>

#include "app/kit/animated_value.h"
#include "app/kit/focus_ring.h"
#include "app/kit/hover_state.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/painting.h"
#include "app/kit/symbols.h"
#include "platform/text/localization.h"

namespace brivane::kit {

namespace {

constexpr double kCornerRadius = 11;
constexpr double kMagnifierBox = 26;
constexpr double kMagnifierSize = 16;
constexpr int kSpacing = 8;
// The inset counts twice, once at each end, as in resizeEvent.
constexpr int kExpandedWidth =
    ManagerSearchField::kExpandedFieldWidth + 2 * ManagerSearchField::kExpandedInset;

}  // namespace

ManagerSearchField::ManagerSearchField(const ManagerStyle& style, const QString& text,
                                       QWidget* parent)
    : QWidget(parent),
      style_(style),
      state_(text.toStdString()),
      edit_(new QLineEdit(text, this)),
      hover_(new HoverState(this)),
      expansion_(new AnimatedValue(this, state_.isActive() ? 1 : 0)) {
    setCursor(Qt::IBeamCursor);
    setFocusPolicy(state_.isTabStop() ? Qt::TabFocus : Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    edit_->setFrame(false);
    edit_->setAttribute(Qt::WA_MacShowFocusRect, false);
    edit_->setFont(systemFont(14, FontWeight::semibold));
    // Placeholder text in a search field. Keep short.
    edit_->setPlaceholderText(
        QString::fromStdString(platform::L("common.search_placeholder", "Search...")));
    QPalette palette = edit_->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, toQColor(style.textPrimary));
    palette.setColor(QPalette::PlaceholderText, toQColor(style.textMuted));
    edit_->setPalette(palette);
    // Escape and focus changes reach the text input rather than this widget, so they are caught on
    // their way there.
    edit_->installEventFilter(this);
    // The ring goes round the field, not the text inside it.
    setFocusRingHost(edit_, this);
    // QLineEdit emits this for the user's edits but not for setText, so a text set by code is not
    // reported as typed.
    connect(edit_, &QLineEdit::textEdited, this, [this](const QString& typed) {
        state_.setText(typed.toStdString());
        emit textEdited(typed);
    });
    connect(hover_, &HoverState::changed, this, [this] {
        state_.setHovering(hover_->isHovering());
        update();
    });
    connect(expansion_, &AnimatedValue::changed, this, [this] {
        // A new width also triggers resizeEvent, which keeps the text input fitted at each step of
        // the animation.
        setFixedWidth(currentWidth());
        update();
    });
    // The handlers above act on later changes only, so the starting size and visibility are set by
    // hand.
    setFixedSize(currentWidth(), kHeight);
    edit_->setVisible(state_.isActive());
}

int ManagerSearchField::currentWidth() const {
    // The upper limit lets a spring overshoot its end by a fifth at most. With widths of 40 and
    // 240, an amount of 1.1 gives 260, and 1.5 is held to 280.
    const double amount = std::clamp(expansion_->value(), 0.0, 1.2);
    return static_cast<int>(std::lround(kFoldedWidth + (kExpandedWidth - kFoldedWidth) * amount));
}

QSize ManagerSearchField::sizeHint() const {
    return {currentWidth(), kHeight};
}

void ManagerSearchField::setText(const QString& text) {
    // Setting an equal text again would send the cursor to the end while the user is typing.
    if (edit_->text() != text) {
        edit_->setText(text);
    }
    state_.setText(text.toStdString());
    apply();
}

// To be called after a change to state_ that may fold or unfold the field. Repeating it with the
// same state is harmless to the animation.
void ManagerSearchField::apply() {
    const bool active = state_.isActive();
    // Folded, the hidden text input cannot take Tab, so the control does.
    setFocusPolicy(state_.isTabStop() ? Qt::TabFocus : Qt::NoFocus);
    edit_->setVisible(active);
    // Only a new target moves: a repeated apply must not cut the running spring short.
    const double target = active ? 1 : 0;
    if (expansion_->target() != target) {
        expansion_->animateTo(target, state_.lastAnimation());
    }
    update();
}

void ManagerSearchField::focusTextInput(Qt::FocusReason reason) {
    // Comes first because a hidden text input cannot take the focus at once.
    apply();
    edit_->setFocus(reason);
}

// Presses on the visible text input go to that child, so this one serves the folded field and the
// area around the input.
void ManagerSearchField::mousePressEvent(QMouseEvent*) {
    state_.click();
    focusTextInput(Qt::MouseFocusReason);
}

void ManagerSearchField::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    const Qt::FocusReason reason = event->reason();
    const bool byTabbing = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                           reason == Qt::ShortcutFocusReason;
    if (state_.controlFocusIn(byTabbing)) {
        // The tabbing reason is handed on because QLineEdit selects its whole text when reached
        // that way. Other arrivals become OtherFocusReason, which leaves the selection alone.
        focusTextInput(byTabbing ? reason : Qt::OtherFocusReason);
    } else {
        update();
    }
}

void ManagerSearchField::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    state_.controlFocusOut();
    update();
}

void ManagerSearchField::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool opens = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
    if (opens && event->modifiers() == Qt::NoModifier && state_.activateKey()) {
        focusTextInput(Qt::OtherFocusReason);
        return;
    }
    // Keys the text input passes on (Return, Escape with text) go on to the screen.
    QWidget::keyPressEvent(event);
}

// Escape has three outcomes: refused by state_, it passes on to the text input; with text present,
// it clears the text and leaves the focus there; with none, it moves the focus to the field and
// applies the new state.
bool ManagerSearchField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Read before escape(), which may change the text held by the state.
        const bool hadText = !state_.text().empty();
        if (!state_.escape()) {
            return QWidget::eventFilter(watched, event);
        }
        if (hadText) {
            // Cleared as if typed away, so the screen's search follows.
            edit_->clear();
            // clear() does not emit the input's textEdited, so the signal is sent from here.
            emit textEdited(QString());
            update();
            return true;
        }
        // Focus first: hiding the focused text input would send the focus down the chain.
        setFocus(Qt::OtherFocusReason);
        apply();
        return true;
    }
    if (watched == edit_ &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // The state changes at once but the queued call reads it later, so focus that leaves and
        // returns straight away ends in the final state. The event itself still goes on to the
        // text input.
        state_.focusChanged(event->type() == QEvent::FocusIn);
        // Apply once Qt has finished moving the focus.
        QMetaObject::invokeMethod(
            this, [this] { apply(); }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void ManagerSearchField::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int inset = state_.isActive() ? kExpandedInset : 0;
    const int x = inset + static_cast<int>(kMagnifierBox) + kSpacing;
    // With an inset of 12 and a width of 240, x is 12 + 26 + 8 = 46 and the input is 240 - 46 - 12
    // = 182 wide. The floor of 0 covers a width too small to hold any input.
    edit_->setGeometry(x, 0, std::max(0, width() - x - inset), height());
}

void ManagerSearchField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const QPainterPath shape = continuousRoundedRect(bounds, kCornerRadius);
    // Almost clear, so the whole shape takes clicks and hover.
    painter.fillPath(shape, white(0.001));
    const bool lit = state_.isLit();
    // Active or focused, the backing is at full strength; otherwise it fades with the hover
    // amount, and at 0 it is skipped.
    const double layer = state_.isActive() || state_.isControlFocused() ? 1.0 : hover_->amount();
    if (layer > 0) {
        painter.save();
        // One opacity covers both material and tint, so they fade together; restoring the painter
        // keeps it off the outline and the magnifier.
        painter.setOpacity(layer);
        paintMaterial(painter, shape, Material::ultraThin);
        painter.fillPath(shape, white(0.1));
        painter.restore();
    }
    if (lit) {
        strokeContinuousOutline(painter, bounds, kCornerRadius, white(0.18));
    }
    // The magnifier leads when expanded and is centred when folded.
    const double boxX = state_.isActive() ? kExpandedInset : (bounds.width() - kMagnifierBox) / 2;
    paintSymbol(painter, "magnifyingglass",
                QRectF(boxX, (bounds.height() - kMagnifierBox) / 2, kMagnifierBox, kMagnifierBox),
                kMagnifierSize, toQColor(style_.textPrimary));
}

}  // namespace brivane::kit
