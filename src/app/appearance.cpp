/*
 * Gives the whole application one dark look: it sets the style, then a palette built from five
 * base colours, and last installs the kit's focus ring and Return key handling.
 */
#include "app/appearance.h"

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QStyleFactory>

#include "app/kit/focus_ring.h"
#include "app/kit/return_key.h"

namespace brivane::app {

void applyDarkAppearance(QApplication& application) {
    // Fusion draws the same everywhere and honours the palette completely.
    application.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    const QColor window(0x1e, 0x1e, 0x22);
    const QColor base(0x16, 0x16, 0x1a);
    const QColor text(0xf2, 0xf2, 0xf5);
    const QColor disabledText(0x7a, 0x7a, 0x82);
    const QColor highlight(0x3d, 0x7e, 0xff);

    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    // The factor is a percentage of the colour's HSV value: 115 lifts the window's brightest
    // channel from 34 to about 39.
    palette.setColor(QPalette::AlternateBase, window.lighter(115));
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window.lighter(120));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    // The highlight's blue is already at full value, so lighter() lowers its saturation instead
    // and gives a paler blue.
    palette.setColor(QPalette::Link, highlight.lighter(120));
    palette.setColor(QPalette::PlaceholderText, disabledText);
    // Must follow the calls above: setColor() without a group writes the disabled group too and
    // would overwrite these greys.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, disabledText);
    }
    application.setPalette(palette);
    // The keyboard's focus shows on every control the same way.
    kit::installFocusRing(application);
    kit::installReturnKeyClicks(application);
}

}  // namespace brivane::app
