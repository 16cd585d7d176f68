/*
 * Clears a window's focus now and again through a zero timer whenever the widget is given a
 * parent, and filters the window's events until its first activation. observedWindow_ both blocks
 * a second filter and shows that the wait is still on.
 */
#include "app/launch_focus_clearer.h"

#include <QEvent>
#include <QTimer>

namespace brivane::app {

namespace {

void clearFocusOf(QWidget* window) {
    if (QWidget* focused = window->focusWidget()) {
        focused->clearFocus();
    }
}

}  // namespace

void clearWindowFocusLater(QWidget* window) {
    if (window == nullptr) {
        return;
    }
    // The window is the timer's context: gone by then, nothing runs.
    QTimer::singleShot(0, window, [window] { clearFocusOf(window); });
}

LaunchFocusClearer::LaunchFocusClearer(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    resize(0, 0);
    // The override of event() is not reached while the base constructor runs, so a parent given
    // here must be handled directly.
    if (parent != nullptr) {
        movedToWindow();
    }
}

LaunchFocusClearer::~LaunchFocusClearer() {
    if (observedWindow_ != nullptr) {
        observedWindow_->removeEventFilter(this);
    }
}

bool LaunchFocusClearer::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange) {
        movedToWindow();
    }
    return QWidget::event(event);
}

void LaunchFocusClearer::movedToWindow() {
    if (parentWidget() == nullptr) {
        return;  // taken out of its window: an observer already there stays
    }
    QWidget* host = window();
    clearFocusOf(host);
    clearWindowFocusLater(host);
    if (observedWindow_ != nullptr) {
        return;  // one observer per clearer
    }
    observedWindow_ = host;
    host->installEventFilter(this);
}

bool LaunchFocusClearer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == observedWindow_ && event->type() == QEvent::WindowActivate) {
        // Deferred because the filter runs before the window handles the activation, during which
        // Qt may still give focus to a control.
        clearWindowFocusLater(observedWindow_);
        observedWindow_->removeEventFilter(this);
        observedWindow_ = nullptr;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace brivane::app
