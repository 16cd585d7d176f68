#include "app/window_chrome.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace brivane::app {

void hideWindowChrome() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isWindow() || !window->isVisible() ||
            window->windowFlags().testFlag(Qt::FramelessWindowHint)) {
            continue;
        }
        // Changing the flags hides the window; it comes back without its frame.
        window->setWindowFlag(Qt::FramelessWindowHint, true);
        window->show();
    }
}

void hideWindowChromeSoon() {
    QTimer::singleShot(0, qApp, [] { hideWindowChrome(); });
}

}  // namespace brivane::app
