/*
 * Places and paints the strip above the page: a title that follows the router's selected sidebar
 * item, and a badge that exists only in dry run. The geometry is worked out by topBarLayout and
 * topBarHeight, which take plain sizes and touch no widget. There is no Qt layout here, so place()
 * has to run whenever the bar's size or the title's text changes. The capsule behind the title is
 * painted by the bar itself from the label's geometry, which is why place() comes before the
 * repaint.
 */
#include "app/shell/ui/top_bar_view.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>

#include "app/kit/kit_color.h"
#include "app/kit/painting.h"
#include "app/shell/shell_chrome.h"
#include "app/shell/ui/shell_widgets.h"

namespace brivane::shell::ui {

using kit::qtText;

// With a bar 300 wide, a badge 100 wide and a title 200 wide, the badge ends at 124 and the title
// may use 130 to 276. Its width is cut to 146 and its left edge, 77 if centred, moves to 130. In a
// bar 800 wide the same title keeps its 200 points and sits centred at 300.
TopBarLayout topBarLayout(QSizeF bar, std::optional<QSizeF> badge, QSizeF title) {
    const double top = kTopBarTopMargin;
    const double band = std::max(0.0, bar.height() - kTopBarTopMargin - kTopBarBottomMargin);
    const auto centredY = [&](double height) { return top + (band - height) / 2; };
    TopBarLayout layout;
    double earliest = kTopBarSideMargin;
    if (badge) {
        layout.badge = QRectF(QPointF(kTopBarSideMargin, centredY(badge->height())), *badge);
        earliest = layout.badge.right() + kTopBarSpacing;
    }
    const double latest = bar.width() - kTopBarSideMargin;
    const double width = std::min(title.width(), std::max(0.0, latest - earliest));
    const double centred = (bar.width() - width) / 2;
    // The inner max keeps the upper bound from falling below the lower one in a very narrow bar;
    // std::clamp is undefined when its bounds are reversed.
    const double left = std::clamp(centred, earliest, std::max(earliest, latest - width));
    layout.title = QRectF(left, centredY(title.height()), width, title.height());
    return layout;
}

double topBarHeight(std::optional<QSizeF> badge, QSizeF title) {
    return kTopBarTopMargin + std::max(badge ? badge->height() : 0.0, title.height()) +
           kTopBarBottomMargin;
}

TopBarView::TopBarView(AppRouter& router, bool dryRun, QWidget* parent)
    : QWidget(parent), router_(router) {
    setObjectName(QStringLiteral("topBar"));
    if (dryRun) {
        badge_ = makeLabel(qtText(dryRunBadgeText()), 11, FontWeight::heavy, Qt::white, this);
        badge_->setObjectName(QStringLiteral("dryRunBadge"));
        badge_->setToolTip(kit::plainToolTip(qtText(dryRunBadgeTooltip())));
        badge_->setContentsMargins(10, 5, 10, 5);
        // A deep orange: white text on the system's bright one reads at 2.2:1 only.
        badge_->setStyleSheet(
            QStringLiteral("QLabel#dryRunBadge { background: #C2410C; border-radius: 6px; }"));
    }
    // The signal reports later changes only, so the first title is read from the router here.
    title_ = makeLabel(qtText(topBarTitle(router.selectedSidebarItem())), 14, FontWeight::medium,
                       kit::toQColor(secondaryTextColor()), this);
    title_->setObjectName(QStringLiteral("topBarTitle"));
    routerChanges_ = router_.changed.connect([this](AppRouter::Property property) {
        if (property == AppRouter::Property::selectedSidebarItem) {
            title_->setText(qtText(topBarTitle(router_.selectedSidebarItem())));
            // A new text has a new size hint, so the label is placed again; the update after it
            // moves the capsule, which belongs to the bar and not to the label.
            place();
            update();
        }
    });
    place();
}

std::optional<QSizeF> TopBarView::badgeSize() const {
    if (badge_ == nullptr) {
        return std::nullopt;
    }
    return QSizeF(badge_->sizeHint());
}

QSize TopBarView::sizeHint() const {
    const QSizeF title(title_->sizeHint());
    const std::optional<QSizeF> badge = badgeSize();
    // Room for the badge is counted on both sides because the title is centred on the whole bar.
    // With a title of 100 and a badge of 80 the width is 48 + 100 + 172 = 320: the centred title
    // starts at 110, just where the badge and its spacing end.
    const double width =
        2 * kTopBarSideMargin + title.width() + (badge ? 2 * (badge->width() + kTopBarSpacing) : 0);
    return QSizeF(width, topBarHeight(badge, title)).toSize();
}

QSize TopBarView::minimumSizeHint() const {
    // A width of zero lets the window become narrower than the title; topBarLayout then shortens
    // it.
    return QSize(0, sizeHint().height());
}

void TopBarView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void TopBarView::place() {
    const TopBarLayout layout =
        topBarLayout(QSizeF(size()), badgeSize(), QSizeF(title_->sizeHint()));
    if (badge_ != nullptr) {
        badge_->setGeometry(layout.badge.toRect());
    }
    title_->setGeometry(layout.title.toRect());
}

void TopBarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFontMetricsF metrics(title_->font());
    // Leaves 12 points on each side of the text. The radius below is half the capsule's height,
    // which makes its ends round.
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
