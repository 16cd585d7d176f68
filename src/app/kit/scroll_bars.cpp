/*
 * Restyles the vertical scroll bar of a widget through a style sheet; horizontal bars get no rule
 * here.
 */
#include "app/kit/scroll_bars.h"

#include <QWidget>

namespace brivane::kit {

void useDarkScrollBars(QWidget* scrollArea) {
    // Replaces any style sheet set earlier on the widget itself.
    scrollArea->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: 8px; margin: 2px; }"
                       "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 64);"
                       " border-radius: 2px; min-height: 24px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical"
                       " { height: 0px; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical"
                       " { background: transparent; }"));
}

}  // namespace brivane::kit
