/*
 * Shows a running scan as a hero picture bobbing above a title and the current path. The frame
 * clock drives the picture's offset, while view model changes drive the path's text. A resize
 * elides the path again and then places everything from one column calculation. The hero widget is
 * larger than its picture, so placing it means converting between the picture's frame and the
 * widget's corner.
 */
#include "clutter/ui/clutter_scanning_view.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "app/kit/disk_text.h"
#include "app/kit/frame_clock.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/painting.h"
#include "app/shell/ui/hero_link_registry.h"
#include "app/shell/ui/shell_widgets.h"
#include "clutter/ui/clutter_card_chrome.h"
#include "clutter/ui/clutter_screen_rules.h"
#include "platform/text/localization.h"

namespace brivane::clutter_ui {

namespace {
constexpr double kShadowRadius = 44;
constexpr double kShadowY = 20;
// Room left above and below the frame for the bob; a scanningHeroOffset beyond it would eat into
// the margins.
constexpr double kBob = 5;
}  // namespace

// With a 430 by 330 frame the fixed size is 518 by 404: 44 on each side for the shadow, 5 above
// and below for the bob, and 64 more below, where the shadow falls.
ScanningHero::ScanningHero(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("clutterHeroIcon"));
    setAttribute(Qt::WA_TranslucentBackground);
    // A picture only: its shadow's room reaches under the title, which the pointer reaches.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Room for the bob and the shadow around the picture's frame.
    setFixedSize(
        kHeroWidth + 2 * static_cast<int>(kShadowRadius),
        kHeroHeight + 2 * static_cast<int>(kBob) + static_cast<int>(kShadowRadius + kShadowY));
    kit::FrameClock::shared().subscribe(this, [this](double now) {
        offset_ = scanningHeroOffset(now);
        update();
    });
    // Starts at the clock's present offset, so a paint before the first tick doesn't show the
    // picture at 0 and then jump.
    offset_ = scanningHeroOffset(kit::FrameClock::shared().now());
}

QPoint ScanningHero::framePosition() {
    return {static_cast<int>(kShadowRadius), static_cast<int>(kBob)};
}

void ScanningHero::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPixmap picture =
        shell::ui::illustration("Clutter_FilesFolder", QSize(kHeroWidth, kHeroHeight));
    // A pixmap's size is in device pixels; dividing by its ratio gives logical ones, so 860 by 660
    // at ratio 2 counts as 430 by 330. A square picture would scale to 330 by 330 and be centred
    // with 50 free on either side.
    const QSizeF fitted = QSizeF(picture.size() / picture.devicePixelRatio())
                              .scaled(QSizeF(kHeroWidth, kHeroHeight), Qt::KeepAspectRatio);
    // The bob shifts the picture inside a widget that stays put, so no layout follows a tick.
    const QPointF frameOrigin = QPointF(framePosition()) + QPointF(0, offset_);
    const QRectF target(frameOrigin.x() + (kHeroWidth - fitted.width()) / 2,
                        frameOrigin.y() + (kHeroHeight - fitted.height()) / 2, fitted.width(),
                        fitted.height());
    // The glow follows the tile's own outline.
    paintPictureWithShadow(painter, picture, target, kit::hexColor("76E4D6", 0.44), kShadowRadius,
                           kShadowY, shadow_);
}

ClutterScanningView::ClutterScanningView(std::shared_ptr<ClutterViewModel> viewModel,
                                         shell::ui::HeroLinkRegistry* heroLinks, QWidget* parent)
    : QWidget(parent),
      viewModel_(std::move(viewModel)),
      hero_(new ScanningHero(this)),
      path_(new QLabel(this)) {
    setObjectName(QStringLiteral("clutterScanning"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* title =
        new QLabel(kit::qtText(platform::L("clutter.scanning.title", "Finding files...")), this);
    title_ = title;
    title->setTextFormat(Qt::PlainText);
    title->setFont(kit::systemFont(42, FontWeight::medium));
    title->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.96)"));
    title->setAlignment(Qt::AlignHCenter);
    path_->setObjectName(QStringLiteral("clutterScanningPath"));
    // Folder names can contain characters that look like markup; plain text shows them as they
    // are.
    path_->setTextFormat(Qt::PlainText);
    path_->setFont(kit::systemFont(16, FontWeight::medium, FontDesign::rounded));
    path_->setStyleSheet(
        QStringLiteral("color: rgba(255,255,255,%1)").arg(kit::kScanningPathOpacity));
    path_->setAlignment(Qt::AlignHCenter);
    if (heroLinks != nullptr)
        heroLinks->setTarget(shell::HeroNamespace::clutter, QStringLiteral("clutterHeroIcon"),
                             hero_);
    // The path is also refreshed on `all`, which names no single property. The callback captures
    // this view, so its connection is kept as a member.
    connection_ = viewModel_->changed.connect([this](ClutterViewModel::Property property) {
        if (property == ClutterViewModel::Property::currentDisplayPath ||
            property == ClutterViewModel::Property::all)
            refreshPath();
    });
    // The signal reports only later changes, so the first text is set here; resizeEvent elides it
    // again for the new width.
    refreshPath();
}

QString ClutterScanningView::fullPath() const {
    const std::string& path = viewModel_->currentDisplayPath();
    return kit::nameText(path.empty() ? clutterHomePath() : path);
}

void ClutterScanningView::refreshPath() {
    // Must match the label width set in resizeEvent: 760 in a view 1000 wide, 600 in one 600 wide.
    const int width = std::min(kPathMaxWidth, this->width());
    const QString full = fullPath();
    const QString shown = kit::elidedMiddle(full, path_->font(), width);
    path_->setText(shown);
    // A path cut in its middle reads whole where the pointer rests on it.
    path_->setToolTip(shown == full ? QString() : kit::plainToolTip(full));
}

QRect ClutterScanningView::heroFrame() const {
    const ScanningColumn column =
        scanningColumn(height(), title_->sizeHint().height(), path_->sizeHint().height());
    // In a view 1000 wide the frame starts at 285. Below 430 the left edge turns negative and the
    // picture is cut on both sides.
    return {(width() - kHeroWidth) / 2, static_cast<int>(column.heroTop), kHeroWidth, kHeroHeight};
}

// The field glows brightest where the texts lie: they stand on the legible floor.
void ClutterScanningView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    kit::paintTextFloorUnder(painter, {title_, path_});
}

void ClutterScanningView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Comes before the column is computed, since the path label's size hint depends on its text.
    refreshPath();
    const ScanningColumn column =
        scanningColumn(height(), title_->sizeHint().height(), path_->sizeHint().height());
    const QRect frame = heroFrame();
    // The frame's corner lies at 44,5 inside the widget, so a frame at x 285 puts the widget at
    // 241.
    hero_->move(frame.topLeft() - ScanningHero::framePosition());
    title_->setGeometry(0, static_cast<int>(column.titleTop), width(), title_->sizeHint().height());
    const int pathWidth = std::min(kPathMaxWidth, width());
    path_->setGeometry((width() - pathWidth) / 2, static_cast<int>(column.pathTop), pathWidth,
                       path_->sizeHint().height());
    // The hero's shadow room overlaps the title, so the texts are kept on top.
    title_->raise();
    path_->raise();
}

}  // namespace brivane::clutter_ui
