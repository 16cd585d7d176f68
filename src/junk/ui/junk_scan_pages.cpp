/*
 * Builds the landing page and the scanning page that can follow it. The landing page is filled
 * once, in its constructor, and handed to the shell's dashboard view. On the scanning page,
 * refresh takes the current path from the model and keeps its full text, and showPath cuts that
 * text to the width at hand, so a resize can cut it again without asking the model. The hero
 * picture moves apart from both, driven by the shared frame clock. The two pages register their
 * pictures under the same link ID, which is what pairs them.
 */
#include "junk/ui/junk_scan_pages.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <algorithm>

#include "app/kit/disk_text.h"
#include "app/kit/frame_clock.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/painting.h"
#include "app/shell/dashboard_pages.h"
#include "app/shell/ui/feature_dashboard_content_view.h"
#include "app/shell/ui/hero_link_registry.h"
#include "app/shell/ui/shell_widgets.h"
#include "junk/viewmodel/junk_cleanup_pages.h"
#include "junk/viewmodel/junk_cleanup_view_model.h"
#include "platform/core/locations.h"

namespace brivane::junk::ui {

namespace {

using kit::hexColor;
using kit::qtText;
using kit::white;

// The size is passed along with the data, so the conversion does not rely on a terminating zero.
const QString kHeroID =
    QString::fromLatin1(kJunkHeroLinkID.data(), static_cast<int>(kJunkHeroLinkID.size()));

// The artwork of a junk hero picture in `box`, over a soft shadow of its plate.
void paintHeroArtwork(QPainter& painter, const QRectF& box, const QColor& shadow,
                      double shadowRadius, double shadowOffsetY) {
    // The plate is a centred square measured from the shorter side, so a wide box does not stretch
    // it. In a box of 430 by 330 the unit is 330, the plate 224.4 wide and its corners 52.8. Its
    // shadow is painted first, so the picture lies over it.
    const double unit = std::min(box.width(), box.height());
    QPainterPath plate;
    plate.addRoundedRect(QRectF(box.center().x() - unit * 0.34, box.center().y() - unit * 0.34,
                                unit * 0.68, unit * 0.68),
                         unit * 0.16, unit * 0.16);
    kit::paintShadow(painter, plate, shadow, shadowRadius, QPointF(0, shadowOffsetY));
    const QSize size = box.size().toSize();
    painter.drawPixmap(box.topLeft(),
                       shell::ui::illustration(std::string(kJunkHeroImageName), size));
}

}  // namespace

JunkCleanupLandingView::JunkCleanupLandingView(shell::ui::HeroLinkRegistry* links, QWidget* parent)
    : JunkPage(parent) {
    shell::FeatureDashboardContent content;
    content.imageName = std::string(kJunkHeroImageName);
    content.title = junkLandingTitle();
    content.subtitle = junkLandingSubtitle();
    content.accentColors = {colorFromHex(kJunkAccentHex), colorFromHex(kJunkSecondAccentHex)};
    content.heroNamespace = shell::HeroNamespace::junk;
    // Has to be the same ID as kHeroID, under which the scanning page registers its picture; with
    // two different IDs the pictures would not be linked.
    content.heroNamespaceID = std::string(kJunkHeroLinkID);
    content.usesMatchedHero = true;
    for (const JunkLandingCapability& capability : junkLandingCapabilities()) {
        content.capabilities.push_back({std::string(capability.symbol), capability.text});
    }
    setObjectName(QStringLiteral("junkLandingPage"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The content is moved into the view, so everything it should show has to be filled in above
    // this line.
    layout->addWidget(
        new shell::ui::FeatureDashboardContentView(std::move(content), nullptr, true, links, this));
}

JunkScanningHero::JunkScanningHero(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(430, 330);
    // The offset is computed from the clock's time instead of being added up tick by tick, so late
    // or skipped frames do not make the picture drift.
    kit::FrameClock::shared().subscribe(this, [this](double now) {
        offsetY_ = scanningHeroOffsetY(now);
        update();
    });
    // Takes the first offset from the clock as well, so a paint before the first tick already
    // shows the picture at the right height.
    offsetY_ = scanningHeroOffsetY(kit::FrameClock::shared().now());
}

void JunkScanningHero::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Moves the shadow and the picture together. Only the drawing shifts; whatever passes the
    // fixed edges of the widget is clipped.
    painter.translate(0, offsetY_);
    paintHeroArtwork(painter, QRectF(rect()), hexColor(kJunkAccentHex, 0.44), 44, 20);
}

JunkCleanupScanningView::JunkCleanupScanningView(JunkPageContext context,
                                                 shell::ui::HeroLinkRegistry* windowLinks,
                                                 shell::ui::HeroLinkRegistry* pageLinks,
                                                 QWidget* parent)
    : JunkPage(parent), context_(std::move(context)) {
    setObjectName(QStringLiteral("junkScanningPage"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch(1);
    // With equal stretches at both ends, the fixed 20 + 24 = 44 above and 168 below lift the
    // picture and texts (44 - 168) / 2 = 62 pixels above the middle of the page, as long as there
    // is height to spare.
    column->addSpacing(20);
    column->addSpacing(24);
    hero_ = new JunkScanningHero(this);
    hero_->setObjectName(QStringLiteral("junkScanningHero"));
    column->addWidget(hero_, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    title_ = shell::ui::makeLabel(qtText(junkScanningTitle()), 42, FontWeight::medium, white(0.96),
                                  this);
    title_->setAlignment(Qt::AlignHCenter);
    column->addWidget(title_, 0, Qt::AlignHCenter);
    column->addSpacing(22);
    path_ = shell::ui::makeLabel({}, 16, FontWeight::medium, white(kit::kScanningPathOpacity), this,
                                 FontDesign::rounded);
    path_->setObjectName(QStringLiteral("junkScanningPath"));
    path_->setAlignment(Qt::AlignHCenter);
    column->addWidget(path_, 0, Qt::AlignHCenter);
    column->addSpacing(168);
    column->addStretch(1);
    for (auto* links : {windowLinks, pageLinks}) {
        if (links != nullptr) {
            links->setTarget(shell::HeroNamespace::junk, kHeroID, hero_);
        }
    }
    refresh(std::nullopt);
}

// The full text is stored before showPath runs, because showPath cuts whatever pathText_ holds.
void JunkCleanupScanningView::refresh(const std::optional<Animation>&) {
    pathText_ = kit::nameText(
        junkScanningPathText(context_.model.currentDisplayPath(), platform::homeDirectory()));
    showPath();
}

// The room for the path depends on the page's width, so the stored text is cut again from its full
// form; a page made wider gets back the characters it had lost.
void JunkCleanupScanningView::resizeEvent(QResizeEvent* event) {
    JunkPage::resizeEvent(event);
    showPath();
}

// The field behind the column glows brightest where the texts lie: they stand on the
// legible floor.
void JunkCleanupScanningView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    kit::paintTextFloorUnder(painter, {title_, path_});
}

// The limit is the page's width, capped by the maximum and never below 1, so a page that has no
// width yet still gives a positive number.
void JunkCleanupScanningView::showPath() {
    const int width =
        std::min(static_cast<int>(kJunkScanningPathMaxWidth), std::max(1, this->width()));
    const QString shown = kit::elidedMiddle(pathText_, path_->font(), width);
    path_->setText(shown);
    // A path cut in its middle reads whole where the pointer rests on it.
    path_->setToolTip(shown == pathText_ ? QString() : kit::plainToolTip(pathText_));
    path_->setMaximumWidth(width);
}

}  // namespace brivane::junk::ui
