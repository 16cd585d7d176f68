#include "app/shell/ui/sidebar_view.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include "app/kit/focus_ring.h"
#include "app/kit/kit_color.h"
#include "app/kit/painting.h"
#include "app/kit/return_key.h"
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
    setObjectName(QStringLiteral("sidebarItem%1").arg(static_cast<int>(item)));
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    // 52 high, with 6 above and below.
    setFixedSize(64, 64);
    // Around the selection tile, a little outside it.
    kit::setFocusRingShape(this, QRectF(3, 3, 58, 58), 21);
}

void SidebarItemButton::keyPressEvent(QKeyEvent* event) {
    if (!kit::clickOnReturn(*this, *event)) {
        QAbstractButton::keyPressEvent(event);
    }
}

bool SidebarItemButton::isSelectedItem() const {
    return router_.selectedSidebarItem() == item_;
}

void SidebarItemButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF label(0, 6, 64, 52);
    const AccentPair accent = sidebarAccentColors(item_);
    const QColor primary = toQColor(accent.primary);
    const QColor secondary = toQColor(accent.secondary);
    const bool selected = isSelectedItem();
    if (selected) {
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
    column->addStretch(1);
    auto* preferences = new SidebarItemButton(router, AppSidebarItem::preferences, this);
    connect(preferences, &QAbstractButton::clicked, this, [onPreferences] {
        if (onPreferences) {
            onPreferences();
        }
    });
    column->addWidget(preferences, 0, Qt::AlignHCenter);
    buttons_[AppSidebarItem::preferences] = preferences;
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
    return found == buttons_.end() ? nullptr : found->second;
}

void SidebarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 115));
    QPainterPath all;
    all.addRect(QRectF(rect()));
    kit::paintMaterial(painter, all, Material::ultraThin);
}

}  // namespace brivane::shell::ui
