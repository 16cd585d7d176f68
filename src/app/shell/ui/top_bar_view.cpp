#include "app/shell/ui/top_bar_view.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <algorithm>

#include "app/kit/kit_color.h"
#include "app/kit/painting.h"
#include "app/shell/shell_chrome.h"
#include "app/shell/ui/shell_widgets.h"

namespace brivane::shell::ui {

using kit::qtText;

TopBarView::TopBarView(AppRouter& router, bool dryRun, QWidget* parent)
    : QWidget(parent), router_(router) {
    setObjectName(QStringLiteral("topBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 16, 24, 8);
    if (dryRun) {
        badge_ = makeLabel(qtText(dryRunBadgeText()), 11, FontWeight::heavy, Qt::white, this);
        badge_->setObjectName(QStringLiteral("dryRunBadge"));
        badge_->setToolTip(kit::plainToolTip(qtText(dryRunBadgeTooltip())));
        badge_->setContentsMargins(10, 5, 10, 5);
        // A deep orange: white text on the system's bright one reads at 2.2:1 only.
        badge_->setStyleSheet(
            QStringLiteral("QLabel#dryRunBadge { background: #C2410C; border-radius: 6px; }"));
        row->addWidget(badge_);
    }
    row->addStretch(1);
    title_ = makeLabel(qtText(topBarTitle(router.selectedSidebarItem())), 14, FontWeight::medium,
                       kit::toQColor(secondaryTextColor()), this);
    title_->setObjectName(QStringLiteral("topBarTitle"));
    row->addWidget(title_);
    row->addStretch(1);
    routerChanges_ = router_.changed.connect([this](AppRouter::Property property) {
        if (property == AppRouter::Property::selectedSidebarItem) {
            title_->setText(qtText(topBarTitle(router_.selectedSidebarItem())));
            update();
        }
    });
}

void TopBarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFontMetricsF metrics(title_->font());
    const double width = metrics.horizontalAdvance(title_->text()) + 24;
    const double height = std::min(metrics.height() + 8, double(this->height()));
    const QRectF label(title_->geometry());
    const QRectF capsule(label.center().x() - width / 2, label.center().y() - height / 2, width,
                         height);
    kit::paintMaterial(painter, kit::continuousRoundedRect(capsule, height / 2),
                       Material::ultraThin);
}

QString TopBarView::titleText() const {
    return title_->text();
}

}  // namespace brivane::shell::ui
