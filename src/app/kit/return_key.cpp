#include "app/kit/return_key.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>

namespace brivane::kit {

namespace {

// Return goes to the focused button first and then, unanswered, up through its parents,
// as every key does: a screen with a default of its own (a page whose Return is Done, a
// dialog's default button) takes it on the way. Only when it reaches the window with none
// having taken it does the focused button get clicked.
class ReturnKeyClicks final : public QObject {
  public:
    explicit ReturnKeyClicks(QApplication& application) : QObject(&application) {
        application.installEventFilter(this);
    }

    static ReturnKeyClicks* instance;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == QApplication::focusWidget()) {
            pending_ = qobject_cast<QAbstractButton*>(watched);
            pendingKey_ = key;
            return false;
        }
        auto* widget = qobject_cast<QWidget*>(watched);
        if (key != pendingKey_ || widget == nullptr || !widget->isWindow()) {
            return false;
        }
        const QPointer<QAbstractButton> button = pending_;
        pending_ = nullptr;
        pendingKey_ = nullptr;
        // A dialog's own rule: Return presses its default button, wherever the focus is.
        if (button == nullptr || qobject_cast<QDialog*>(widget) != nullptr) {
            return false;
        }
        // Only the key that went to the focused button and came up unanswered: a key a
        // screen took leaves its button behind, and a later key (at the same address, as
        // events often are) may reach the window by another road once the focus has gone.
        if (button != QApplication::focusWidget() || !widget->isAncestorOf(button)) {
            return false;
        }
        return clickOnReturn(*button, *key);
    }

  private:
    QPointer<QAbstractButton> pending_;
    const QKeyEvent* pendingKey_ = nullptr;
};

ReturnKeyClicks* ReturnKeyClicks::instance = nullptr;

}  // namespace

bool clickOnReturn(QAbstractButton& button, const QKeyEvent& event) {
    if ((event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter) ||
        (event.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || event.isAutoRepeat() ||
        !button.isEnabled()) {
        return false;
    }
    button.click();
    return true;
}

void installReturnKeyClicks(QApplication& application) {
    if (ReturnKeyClicks::instance == nullptr) {
        ReturnKeyClicks::instance = new ReturnKeyClicks(application);
        QObject::connect(ReturnKeyClicks::instance, &QObject::destroyed,
                         [] { ReturnKeyClicks::instance = nullptr; });
    }
}

}  // namespace brivane::kit
