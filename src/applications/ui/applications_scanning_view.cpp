/*
 * Shows a running scan, driven from two sides. View model changes reach sync(), which sets the
 * path text and may start a cross-fade between two labels lying in the same place. Ticks of the
 * shared frame clock move the picture through bob_. There is no layout: place() computes all
 * geometry, on each tick and each resize. The shadow is rendered once and drawn by paintEvent()
 * wherever the picture then is.
 */
#include "applications/ui/applications_scanning_view.h"

#include <QLabel>
#include <QPainter>

#include "app/kit/animated_value.h"
#include "app/kit/disk_text.h"
#include "app/kit/frame_clock.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/painting.h"
#include "app/shell/animation_transaction.h"
#include "app/shell/dashboard_pages.h"
#include "app/shell/ui/hero_link_registry.h"
#include "app/shell/ui/shell_widgets.h"
#include "applications/ui/applications_hero.h"
#include "applications/viewmodel/applications_screen_values.h"
#include "applications/viewmodel/applications_view_model.h"

namespace brivane::apps_ui {

namespace {

constexpr int kTopMinimum = 20;
constexpr int kHeroTop = 24;
constexpr int kTitleTop = 16;
constexpr int kPathTop = 20;
constexpr int kPathMaxWidth = 720;
constexpr int kBottomMinimum = 168;
constexpr double kShadowRadius = 42;
constexpr QPointF kShadowOffset(0, 20);

}  // namespace

ApplicationsScanningView::ApplicationsScanningView(ApplicationsViewModel& viewModel,
                                                   shell::ui::HeroLinkRegistry* heroLinks,
                                                   QWidget* parent)
    : QWidget(parent), viewModel_(viewModel) {
    setAttribute(Qt::WA_TranslucentBackground);
    hero_ = new HeroPicture(QSize(kHeroWidth, kHeroHeight), this);
    hero_->setObjectName(QStringLiteral("applicationsHeroIcon"));
    title_ = shell::ui::makeLabel(kit::qtText(scanningTitleText()), 40, FontWeight::medium,
                                  kit::white(0.96), this);
    title_->setAlignment(Qt::AlignCenter);
    path_ = shell::ui::makeLabel({}, 16, FontWeight::medium, kit::white(kit::kScanningPathOpacity),
                                 this, FontDesign::rounded);
    path_->setAlignment(Qt::AlignCenter);
    path_->setObjectName(QStringLiteral("applicationsScanPath"));
    pathOut_ =
        shell::ui::makeLabel({}, 16, FontWeight::medium, kit::white(0), this, FontDesign::rounded);
    pathOut_->setAlignment(Qt::AlignCenter);
    pathOut_->hide();
    pathFade_ = new kit::AnimatedValue(this, 1);
    connect(pathFade_, &kit::AnimatedValue::changed, this, [this] { applyPathFade(); });
    shadow_ =
        heroShadow(QSize(kHeroWidth, kHeroHeight), kit::hexColor("5BB6FF", 0.42), kShadowRadius);
    if (heroLinks != nullptr)
        heroLinks->setTarget(shell::HeroNamespace::applications,
                             QStringLiteral("applicationsHeroIcon"), hero_);
    // The shadow is painted by this view, not by the picture, so moving the picture needs update()
    // too. The callback holds this, which is why the destructor unsubscribes it.
    subscription_ = kit::FrameClock::shared().subscribe(this, [this](double now) {
        bob_ = scanningHeroOffset(now);
        place();
        update();
    });
    changed_ = viewModel_.changed.connect([this] { sync(); });
    sync();
}

ApplicationsScanningView::~ApplicationsScanningView() {
    kit::FrameClock::shared().unsubscribe(subscription_);
}

void ApplicationsScanningView::sync() {
    const std::string& raw = viewModel_.currentDisplayPath();
    const QString text = kit::nameText(scanningPathText(raw));
    // Leaves 20 free on either side up to the maximum: 500 wide gives 460, 1000 gives 720, and
    // anything under 40 gives 0.
    const int width = std::min(kPathMaxWidth, std::max(0, this->width() - 40));
    // Compares the raw path, not the shortened text, so a resize shortens the line afresh without
    // starting a fade.
    if (raw != shownPath_) {
        shownPath_ = raw;
        // A new path is a new line: inside an animated change the old one fades out as it
        // fades in; the scan's own refreshes come without one and simply replace it.
        const auto& animation = shell::currentAnimation();
        if (animation) {
            // The old text has to be taken before path_ is overwritten below. Going back to 0
            // makes a path that arrives during a fade start a new one.
            pathOut_->setText(path_->text());
            pathOut_->show();
            pathFade_->setValue(0);
            pathFade_->animateTo(1, animation);
        } else {
            pathFade_->setValue(1);
        }
    }
    path_->setText(kit::elidedMiddle(text, path_->font(), width));
    path_->setToolTip(kit::plainToolTip(text));
}

double ApplicationsScanningView::pathFade() const {
    return pathFade_->value();
}

void ApplicationsScanningView::applyPathFade() {
    const double fade = pathFade_->value();
    const auto tint = [](QLabel* label, double opacity) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, kit::white(kit::kScanningPathOpacity * opacity));
        label->setPalette(palette);
    };
    // The two shares add up to 1: at a fade of 0.25 the new line has a quarter of the normal
    // opacity and the old one three quarters.
    tint(path_, fade);
    tint(pathOut_, 1 - fade);
    if (fade >= 1)
        pathOut_->hide();
}

void ApplicationsScanningView::resizeEvent(QResizeEvent*) {
    // Shortening the path depends on the width, so the text is set anew before the labels are
    // placed.
    sync();
    place();
}

void ApplicationsScanningView::place() {
    const int titleHeight = title_->sizeHint().height();
    const int pathHeight = path_->sizeHint().height();
    const int block = kHeroTop + kHeroHeight + kTitleTop + titleHeight + kPathTop + pathHeight;
    const int free = std::max(0, height() - block);
    // Both spaces share what is left, the upper never below 20, the lower never below 168.
    int top = free / 2;
    // With a block of 460, a height of 900 leaves 440 and splits it 220 and 220. A height of 700
    // leaves 240; half would be too little below, so the top becomes 72. At 600 only 140 is left,
    // and the upper minimum of 20 wins.
    if (free - top < kBottomMinimum)
        top = std::max(kTopMinimum, free - kBottomMinimum);
    int y = top + kHeroTop;
    // Only the picture gets bob_; y stays free of it, so the title and path stand still.
    hero_->setGeometry((width() - kHeroWidth) / 2, y + static_cast<int>(std::lround(bob_)),
                       kHeroWidth, kHeroHeight);
    y += kHeroHeight + kTitleTop;
    title_->setGeometry(0, y, width(), titleHeight);
    y += titleHeight + kPathTop;
    const int pathWidth = std::min(kPathMaxWidth, width());
    path_->setGeometry((width() - pathWidth) / 2, y, pathWidth, pathHeight);
    pathOut_->setGeometry(path_->geometry());
}

void ApplicationsScanningView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (hero_->isVisible()) {
        // The image's size is in device pixels, so half of it is divided by the ratio as well:
        // 1000 pixels at ratio 2 move it back by 250. That centres the shadow 20 below the
        // picture's middle.
        const QPointF at =
            QPointF(hero_->geometry().center()) + kShadowOffset -
            QPointF(shadow_.width(), shadow_.height()) / (2 * shadow_.devicePixelRatioF());
        painter.drawImage(at, shadow_);
    }
    // The field and the picture's glow are brightest where the texts lie.
    kit::paintTextFloorUnder(painter, {title_, path_, pathOut_});
}

}  // namespace brivane::apps_ui
