/*
 * Paints the sidebar's icon column and reports clicks through the two callbacks the window hands
 * in. A click changes nothing here by itself: the router holds the selection, and its change
 * signal makes SidebarView ask every button for a repaint. Each button then compares what it has
 * to show with the key of its stored picture and draws the face anew only when they differ. The
 * column keeps its own backdrop in the same way, by pixel size and ratio. The router is held by
 * reference, so it has to outlive these widgets.
 */
#include "app/shell/ui/sidebar_view.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "app/kit/focus_ring.h"
#include "app/kit/kit_color.h"
#include "app/kit/layer_images.h"
#include "app/kit/painting.h"
#include "app/kit/symbols.h"
#include "app/shell/shell_chrome.h"

namespace brivane::shell::ui {

using kit::toQColor;
using kit::white;

SidebarItemButton::SidebarItemButton(AppRouter& router, AppSidebarItem item, QWidget* parent)
    : QAbstractButton(parent), router_(router), item_(item) {
    const QString title = kit::qtText(navigationTitle(item));
    setToolTip(kit::plainToolTip(title));
    setAccessibleName(title);
    // The name ends in the enum's number, so reordering AppSidebarItem renames the buttons for
    // whoever looks them up by object name.
    setObjectName(QStringLiteral("sidebarItem%1").arg(static_cast<int>(item)));
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    // 52 high, with 6 above and below.
    setFixedSize(64, 64);
    // Around the selection tile, a little outside it.
    kit::setFocusRingShape(this, QRectF(3, 3, 58, 58), 21);
}

bool SidebarItemButton::isSelectedItem() const {
    // Read from the router on each call rather than kept in the button, so there is no second copy
    // of the selection to hold in step.
    return router_.selectedSidebarItem() == item_;
}

void SidebarItemButton::paintEvent(QPaintEvent*) {
    // Drawn once into a picture for what it shows: the sidebar is painted again at each step
    // of the window's field, and the glyph's edges, span by span, wake Qt's thread pool.
    const AccentPair accent = sidebarAccentColors(item_);
    const QColor primary = toQColor(accent.primary);
    const QColor secondary = toQColor(accent.secondary);
    const bool selected = isSelectedItem();
    const double ratio = devicePixelRatioF();
    // Everything paintFace depends on that can change during the button's life belongs in this
    // key. Anything new that alters the face has to be added here, or the old picture stays on
    // screen.
    const PictureKey key{selected, primary.rgba(), secondary.rgba(), ratio, size()};
    if (picture_.isNull() || !(key == pictureKey_)) {
        pictureKey_ = key;
        // Sized in device pixels: 64 by 64 points at a ratio of 2 gives 128 by 128. The lower
        // bound of one pixel keeps the image from being null, which a painter could not open.
        picture_ = QImage(QSizeF(QSizeF(size()) * ratio).toSize().expandedTo(QSize(1, 1)),
                          QImage::Format_ARGB32_Premultiplied);
        picture_.setDevicePixelRatio(ratio);
        // A new QImage holds uninitialised memory, so it is cleared before the translucent layers
        // are blended onto it.
        picture_.fill(Qt::transparent);
        // Lives until the end of this block, so painting on the picture has ended before the
        // picture is drawn on the widget.
        QPainter face(&picture_);
        paintFace(face, primary, secondary, selected);
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), picture_);
}

void SidebarItemButton::paintFace(QPainter& painter, const QColor& primary, const QColor& secondary,
                                  bool selected) {
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF label(0, 6, 64, 52);
    if (selected) {
        // The label's centre is (32, 32), which puts the tile at 6 to 58 on both axes; the focus
        // ring's rectangle, 3 to 61, lies 3 points outside it.
        const QRectF tile(label.center().x() - 26, label.center().y() - 26, 52, 52);
        const QPainterPath shape = kit::continuousRoundedRect(tile, 18);
        painter.fillPath(shape, white(0.08));
        QColor from = primary;
        from.setAlphaF(0.18f);
        QColor to = secondary;
        to.setAlphaF(0.06f);
        QLinearGradient glow(tile.topLeft(), tile.bottomRight());
        glow.setColorAt(0, from);
        glow.setColorAt(1, to);
        painter.fillPath(shape, glow);
        kit::strokeContinuousOutline(painter, tile, 18, white(0.1));
    }
    const std::string symbol = sidebarSymbol(item_);
    const QPainterPath glyph = kit::symbolPath(symbol, 20, label);
    const QRectF bounds = glyph.boundingRect();
    if (selected) {
        QColor shadow = primary;
        shadow.setAlphaF(0.5f);
        kit::paintShadow(painter, glyph, shadow, 8, QPointF(0, 0));
        // Runs over the glyph's own bounds, not the label's, so a low or small symbol still shows
        // the whole way from the primary to the secondary colour.
        QLinearGradient fill(bounds.topLeft(), bounds.bottomLeft());
        fill.setColorAt(0, primary);
        fill.setColorAt(1, secondary);
        painter.fillPath(glyph, fill);
    } else {
        painter.fillPath(glyph, white(0.4));
    }
}

SidebarView::SidebarView(AppRouter& router, std::function<void(AppSidebarItem)> onChoose,
                         std::function<void()> onPreferences, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("sidebar"));
    // The side margins of 4 leave 72 - 8 = 64 points, exactly the fixed width of a button. Change
    // one of the three and the others have to follow.
    setFixedWidth(72);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 0, 4, 24);
    column->setSpacing(0);
    column->addSpacing(52);
    for (AppSidebarItem item : kSidebarListItems) {
        auto* button = new SidebarItemButton(router, item, this);
        connect(button, &QAbstractButton::clicked, this, [onChoose, item] {
            if (onChoose) {
                onChoose(item);
            }
        });
        column->addWidget(button, 0, Qt::AlignHCenter);
        buttons_[item] = button;
    }
    // Takes up the spare height, which pushes the Preferences entry added after it to the bottom.
    column->addStretch(1);
    auto* preferences = new SidebarItemButton(router, AppSidebarItem::preferences, this);
    connect(preferences, &QAbstractButton::clicked, this, [onPreferences] {
        if (onPreferences) {
            onPreferences();
        }
    });
    column->addWidget(preferences, 0, Qt::AlignHCenter);
    buttons_[AppSidebarItem::preferences] = preferences;
    // The signal names the property but not the entry that lost the selection, so all buttons are
    // asked to repaint. Those whose state stayed the same find their key unchanged and just copy
    // their picture.
    routerChanges_ = router.changed.connect([this](AppRouter::Property property) {
        if (property == AppRouter::Property::selectedSidebarItem) {
            for (auto& [item, button] : buttons_) {
                button->update();
            }
        }
    });
}

SidebarItemButton* SidebarView::button(AppSidebarItem item) const {
    const auto found = buttons_.find(item);
    // Null for an item that has no entry in the sidebar, so callers have to check.
    return found == buttons_.end() ? nullptr : found->second;
}

const QImage& SidebarView::backdrop() {
    const double ratio = kit::paintedRatio(*this);
    const QSize pixels = (QSizeF(size()) * ratio).toSize().expandedTo(QSize(1, 1));
    // The ratio is compared as well as the pixel size, since the same number of pixels at another
    // ratio covers a different area in points.
    if (backdrop_.size() != pixels || backdrop_.devicePixelRatio() != ratio) {
        backdrop_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        backdrop_.setDevicePixelRatio(ratio);
        backdrop_.fill(Qt::transparent);
        QPainter layers(&backdrop_);
        QPainterPath all;
        all.addRect(QRectF(rect()));
        // Black at 115 of 255, about 45 percent, goes down first, and the material is then painted
        // over it.
        layers.fillRect(rect(), QColor(0, 0, 0, 115));
        kit::paintMaterial(layers, all, Material::ultraThin, 1, kit::MaterialUse::chrome);
    }
    return backdrop_;
}

void SidebarView::paintEvent(QPaintEvent* event) {
    // The black and the material over it are laid down together as one picture: the
    // sidebar is painted again at every step of the window's field behind it, and a fill,
    // a shaped tint and a gradient each cost as much as the copy.
    const QImage& layers = backdrop();
    QPainter painter(this);
    // In bands: a copy as tall as the window is split over Qt's thread pool.
    for (const QRect& area : event->region()) {
        painter.save();
        // Keeps the copy to the rectangle being repainted; the restore below drops the clip before
        // the next one.
        painter.setClipRect(area);
        kit::drawInBands(painter, area, [&] { painter.drawImage(QPointF(0, 0), layers); });
        painter.restore();
    }
}

}  // namespace brivane::shell::ui
