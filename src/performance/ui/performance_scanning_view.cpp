#include "performance/ui/performance_scanning_view.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <algorithm>

#include "app/kit/animated_value.h"
#include "app/kit/disk_text.h"
#include "app/kit/frame_clock.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/painting.h"
#include "app/shell/animation_transaction.h"
#include "app/shell/ui/shell_widgets.h"
#include "performance/ui/performance_widgets.h"
#include "performance/viewmodel/performance_optimization_view_model.h"
#include "performance/viewmodel/performance_screen_values.h"
#include "platform/text/localization.h"

namespace brivane::performance::ui {

namespace {

constexpr int kHeroWidth = 430;
constexpr int kHeroHeight = 330;

// The shadow's reach around the picture: twice its radius, and its offset below.
constexpr double kShadowRadius = 42;
constexpr int kShadowMargin = 2 * 42;
constexpr int kShadowDrop = 20;

// The floating illustration over its orange shadow. It is drawn in a frame larger than
// the picture's, so the shadow is not cut at the picture's edge.
class HeroPicture final : public QWidget {
  public:
    explicit HeroPicture(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // The picture's own frame, in the parent's coordinates.
    void place(const QRect& frame) {
        setGeometry(frame.adjusted(-kShadowMargin, -kShadowMargin, kShadowMargin,
                                   kShadowMargin + kShadowDrop));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        paintPerformanceHero(painter, QRectF(kShadowMargin, kShadowMargin, kHeroWidth, kHeroHeight),
                             kit::hexColor("FF8A12", 0.42), kShadowRadius, QPointF(0, kShadowDrop));
    }
};

}  // namespace

PerformanceScanningView::PerformanceScanningView(
    std::shared_ptr<PerformanceOptimizationViewModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    setObjectName(QStringLiteral("performanceScanning"));
    setAttribute(Qt::WA_TranslucentBackground);
    picture_ = new HeroPicture(this);
    // Where the picture stands, for the dashboard's picture to fly to.
    hero_ = new QWidget(this);
    hero_->setObjectName(QStringLiteral("performanceHeroIcon"));
    hero_->setFixedSize(kHeroWidth, kHeroHeight);
    hero_->setAttribute(Qt::WA_TransparentForMouseEvents);
    headline_ = makeText("", 40, FontWeight::medium, kit::white(0.96), this);
    headline_->setAlignment(Qt::AlignCenter);
    path_ = makeText("", 18, FontWeight::medium, kit::white(kit::kScanningPathOpacity), this,
                     FontDesign::rounded);
    path_->setObjectName(QStringLiteral("scanningPath"));
    path_->setAlignment(Qt::AlignCenter);
    // Each new path cross-fades in place of the old one.
    previousPath_ = makeText("", 18, FontWeight::medium, kit::white(kit::kScanningPathOpacity),
                             this, FontDesign::rounded);
    previousPath_->setAlignment(Qt::AlignCenter);
    previousPath_->hide();
    pathOpacity_ = new QGraphicsOpacityEffect(path_);
    path_->setGraphicsEffect(pathOpacity_);
    previousOpacity_ = new QGraphicsOpacityEffect(previousPath_);
    previousPath_->setGraphicsEffect(previousOpacity_);
    pathFade_ = new kit::AnimatedValue(this, 1);
    connect(pathFade_, &kit::AnimatedValue::changed, this, [this] { showFade(); });
    tick_ = kit::FrameClock::shared().subscribe(this, [this](double now) {
        bob_ = PerformanceMotion::scanningBob(now);
        layOut();
    });
    refresh();
}

PerformanceScanningView::~PerformanceScanningView() {
    kit::FrameClock::shared().unsubscribe(tick_);
}

void PerformanceScanningView::refresh() {
    const auto& state = model_->state();
    std::string headline;
    if (state.is(PerformanceOptimizationState::Case::scanning))
        headline = title(state.activePhase);
    else
        headline = platform::L("performance.scan.default_headline", "Checking your system...");
    headline_->setText(kit::qtText(headline));
    const std::string& path = model_->currentDisplayPath();
    // The scanner's path comes from the disk: shown with whatever would reorder it spelled out.
    const QString next =
        path.empty() ? QStringLiteral("/Library/LaunchDaemons") : kit::nameText(path);
    if (next != fullPath_) {
        previousFullPath_ = fullPath_;
        fullPath_ = next;
        // A path changed inside an animated change cross-fades by that animation; the
        // scan's own updates, many a second, replace it at once.
        const auto animation = shell::currentAnimation();
        pathFade_->setValue(animation ? 0 : 1);
        if (animation)
            pathFade_->animateTo(1, *animation);
    }
    layOut();
}

void PerformanceScanningView::showFade() {
    const double shown = std::clamp(pathFade_->value(), 0.0, 1.0);
    pathOpacity_->setOpacity(shown);
    previousOpacity_->setOpacity(1 - shown);
    previousPath_->setVisible(shown < 1 && !previousFullPath_.isEmpty());
}

// The field glows brightest where the texts lie: they stand on the legible floor.
void PerformanceScanningView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    kit::paintTextFloorUnder(painter, {headline_, path_, previousPath_});
}

void PerformanceScanningView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOut();
}

void PerformanceScanningView::layOut() {
    // The column's parts from the top: 20 above, the picture with 24 more, the
    // headline 16 below it and the path 18 below that; at least 168 stay free below.
    const int pathWidth = std::min(720, width() - 40);
    path_->setText(kit::elidedMiddle(fullPath_, path_->font(), std::max(0, pathWidth)));
    path_->setToolTip(kit::plainToolTip(fullPath_));
    const int headlineHeight = headline_->sizeHint().height();
    const int pathHeight = path_->sizeHint().height();
    const int content = 24 + kHeroHeight + 16 + headlineHeight + 18 + pathHeight;
    const int free = std::max(20 + 168, height() - content);
    int y = 20 + (free - 20 - 168) / 2;
    hero_->move((width() - kHeroWidth) / 2, y + 24 + static_cast<int>(std::lround(bob_)));
    static_cast<HeroPicture*>(picture_)->place(hero_->geometry());
    y += 24 + kHeroHeight + 16;
    headline_->setGeometry(0, y, width(), headlineHeight);
    y += headlineHeight + 18;
    path_->setGeometry((width() - pathWidth) / 2, y, pathWidth, pathHeight);
    previousPath_->setText(
        kit::elidedMiddle(previousFullPath_, previousPath_->font(), std::max(0, pathWidth)));
    previousPath_->setGeometry(path_->geometry());
}

}  // namespace brivane::performance::ui
