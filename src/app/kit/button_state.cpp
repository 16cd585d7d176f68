/*
 * Turns a button's enabled and down flags into the face to draw, and keeps its cursor in step with
 * the enabled flag. The cursor is set once on request and again by an event filter at each
 * EnabledChange, both times through the same helper.
 */
#include "app/kit/button_state.h"

#include <QAbstractButton>
#include <QEvent>
#include <QVariant>

namespace brivane::kit {

namespace {

void followEnabled(QAbstractButton& button) {
    button.setCursor(button.isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

class CursorFollower final : public QObject {
  public:
    explicit CursorFollower(QAbstractButton* button) : QObject(button) {
        button->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::EnabledChange) {
            followEnabled(*static_cast<QAbstractButton*>(watched));
        }
        return false;
    }
};

}  // namespace

ButtonFace buttonFace(bool enabled, bool down) {
    if (!enabled) {
        return {kDisabledButtonOpacity, false};
    }
    return {1, down};
}

ButtonFace buttonFace(const QAbstractButton& button) {
    return buttonFace(button.isEnabled(), button.isDown());
}

void showPointingHandWhileEnabled(QAbstractButton* button) {
    constexpr const char* kFollowed = "brivaneCursorFollowsEnabled";
    // The property marks a button that already has its follower, so a repeated call sets the
    // cursor again but installs no second filter.
    if (!button->property(kFollowed).toBool()) {
        button->setProperty(kFollowed, true);
        new CursorFollower(button);
    }
    followEnabled(*button);
}

}  // namespace brivane::kit
