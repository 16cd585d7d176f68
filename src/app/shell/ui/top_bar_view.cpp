#include "app/shell/ui/top_bar_view.h"

#include <QHBoxLayout>
#include <QLabel>

#include "app/kit/kit_color.h"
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
        badge_->setStyleSheet(
            QStringLiteral("QLabel#dryRunBadge { background: #FF9500; border-radius: 6px; }"));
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
        }
    });
}

QString TopBarView::titleText() const {
    return title_->text();
}

}  // namespace brivane::shell::ui
