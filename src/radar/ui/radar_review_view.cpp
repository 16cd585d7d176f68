/*
 * Builds the review screen as a cloud area with widgets floating over it, next to a fixed side
 * column, and keeps it in step with the model. The constructor creates the widgets, subscribes to
 * the model and runs sync(), which refreshes the summary and the switch and then calls
 * layOutCloud(). A resize of the cloud reaches layOutCloud() directly through the event filter.
 * Input travels the other way: Rescan, the switch and Escape change the model, and its signal
 * brings the result back.
 */
#include "radar/ui/radar_review_view.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>

#include "app/kit/disk_text.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "platform/text/localization.h"
#include "radar/particle_canvas_math.h"
#include "radar/residual_radar_view_model.h"
#include "radar/ui/particle_cloud_canvas.h"
#include "radar/ui/radar_controls.h"
#include "radar/ui/radar_legend_view.h"
#include "radar/ui/radar_palette.h"
#include "radar/ui/radar_panel_widgets.h"
#include "radar/ui/radar_side_panel.h"

namespace brivane::radar::ui {

namespace {

using Property = ResidualRadarViewModel::Property;

}  // namespace

RadarReviewView::RadarReviewView(std::shared_ptr<ResidualRadarViewModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    setObjectName(QStringLiteral("radarReview"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The cloud area has no layout, since its children overlap; layOutCloud() places them by hand.
    cloud_ = new QWidget(this);
    cloud_->installEventFilter(this);
    row->addWidget(cloud_, 1);
    side_ = new QWidget(this);
    side_->setObjectName(QStringLiteral("radarSidePanelSlot"));
    side_->setFixedWidth(kSidePanelWidth);
    auto* sideColumn = new QVBoxLayout();
    // With no left margin the column takes 300 + 20 = 320 points of the row, and the cloud's
    // stretch of 1 gives it the rest.
    sideColumn->setContentsMargins(0, 20, 20, 20);
    sideColumn->addWidget(side_);
    row->addLayout(sideColumn);
    auto* sideLayout = new QVBoxLayout(side_);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sidePanel_ = new RadarSidePanel(model_, side_);
    sideLayout->addWidget(sidePanel_);

    // Created before the title, buttons and legend because Qt stacks later siblings on top;
    // created last, it would cover them.
    canvas_ = new ParticleCloudCanvas(model_, cloud_);
    title_ = radarLabel(
        kit::qtText(platform::L("residual.review.title", "Residual Particle Cloud")),
        kit::systemFont(18, FontWeight::semibold), kit::toQColor(primaryTextColor()), cloud_);
    summary_ = radarLabel(QString(), kit::systemFont(12, FontWeight::medium),
                          kit::toQColor(secondaryTextColor()), cloud_);
    RadarCapsuleButton::Look look;
    look.symbol = "arrow.clockwise";
    look.foreground = kit::white(0.92);
    look.fill = kit::white(0.08);
    look.stroke = kit::white(0.12);
    rescan_ =
        new RadarCapsuleButton(kit::qtText(platform::L("common.rescan", "Rescan")), look, cloud_);
    rescan_->setObjectName(QStringLiteral("radarRescan"));
    // The handler holds the model weakly so that the connection does not own it; the lock keeps it
    // alive for the length of the call.
    connect(rescan_, &QAbstractButton::clicked, this, [weak = std::weak_ptr(model_)] {
        if (const auto model = weak.lock())
            model->resetToIdle();
    });
    labels_ =
        new RadarSwitch(kit::qtText(platform::L("residual.review.show_labels", "Show Labels")),
                        qColor(radarTeal()), cloud_);
    labels_->setObjectName(QStringLiteral("radarShowLabels"));
    // setChecked() in sync() emits toggled too. When the model turns true, toggled(true) finds it
    // already true and writes nothing, so a change does not echo back.
    connect(labels_, &QAbstractButton::toggled, this, [this](bool on) {
        if (model_->showEdgeLabels() != on)
            model_->setShowEdgeLabels(on);
    });
    legend_ = new RadarLegendView(cloud_);
    setTabOrder(rescan_, labels_);
    setTabOrder(labels_, canvas_->resetViewButton());

    connections_.emplace_back(model_->changed.connect([this](Property property) {
        if (property == Property::counters || property == Property::droppedApp ||
            property == Property::showEdgeLabels)
            sync();
    }));
    sync();
}

RadarReviewView::~RadarReviewView() = default;

void RadarReviewView::sync() {
    summary_->setText(
        kit::nameText(radarReviewSummary(model_->droppedAppName(), model_->categoryCount(),
                                         model_->resourceCount(), model_->totalBytes())));
    labels_->setChecked(model_->showEdgeLabels());
    layOutCloud();
}

// Places the controls from the right edge inwards, so the order matters: Rescan reads the switch's
// new x, and the title's width reads Rescan's. In a cloud 900 wide, a switch 120 wide lands at
// 760, a Rescan 100 wide at 650, and the texts get 650 - 20 - 8 = 622.
void RadarReviewView::layOutCloud() {
    const QRect area = cloud_->rect();
    canvas_->setGeometry(area);
    const int pad = 20;
    const QSize rescan = rescan_->sizeHint();
    const QSize labels = labels_->sizeHint();
    const int controlsHeight = std::max(rescan.height(), labels.height());
    labels_->setGeometry(area.width() - pad - labels.width(),
                         pad + (controlsHeight - labels.height()) / 2, labels.width(),
                         labels.height());
    rescan_->setGeometry(labels_->x() - 10 - rescan.width(),
                         pad + (controlsHeight - rescan.height()) / 2, rescan.width(),
                         rescan.height());
    // In a narrow cloud the buttons can reach past the left padding; the width then stops at zero
    // instead of going negative.
    const int textWidth = std::max(0, rescan_->x() - pad - 8);
    title_->setGeometry(pad, pad, textWidth, title_->sizeHint().height());
    // QRect::bottom() is the last row inside the rectangle, hence the + 1 before the gap of 4: a
    // title 22 high at y 20 ends at 41, and the summary starts at 46.
    summary_->setGeometry(pad, title_->geometry().bottom() + 1 + 4, textWidth,
                          summary_->sizeHint().height());
    const QSize legend = legend_->sizeHint();
    legend_->setGeometry(pad, area.height() - pad - legend.height(), legend.width(),
                         legend.height());
}

bool RadarReviewView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == cloud_ && event->type() == QEvent::Resize)
        layOutCloud();
    return QWidget::eventFilter(watched, event);
}

// Escape is consumed only while something is selected. Otherwise it goes to the base class, so a
// parent can still act on it.
void RadarReviewView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && model_->selectedID()) {
        model_->setSelectedID(std::nullopt);
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace brivane::radar::ui
