/*
 * Shows the model's scan totals, the focused particle and the cleaning controls in one column, and
 * turns model signals into updates of the part concerned. The constructor builds the widgets, then
 * a switch over the changed property picks sync() for the totals, syncDetail() for the inspector
 * or prompt, and syncAlert() for the confirmation box. A click on the clean button goes to the
 * model; the box opens when the model holds a confirmation, and the answer goes back to the model.
 * The details fade in through an opacity effect when the selection changes.
 */
#include "radar/ui/radar_side_panel.h"

#include <QGraphicsOpacityEffect>
#include <QMessageBox>
#include <QVBoxLayout>

#include "app/kit/alert.h"
#include "app/kit/animated_value.h"
#include "app/kit/disk_text.h"
#include "app/kit/glass_card.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/row_item_model.h"
#include "app/shell/animation_transaction.h"
#include "radar/radar_panel_text.h"
#include "radar/residual_radar_view_model.h"
#include "radar/ui/radar_canvas_animations.h"
#include "radar/ui/radar_palette.h"
#include "radar/ui/radar_panel_widgets.h"

namespace brivane::radar::ui {

namespace {

using Property = ResidualRadarViewModel::Property;

}  // namespace

RadarSidePanel::RadarSidePanel(std::shared_ptr<ResidualRadarViewModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    setObjectName(QStringLiteral("radarSidePanel"));
    setAttribute(Qt::WA_TranslucentBackground);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(14);

    summary_ = new kit::GlassCard(16, this);
    auto* card = new QVBoxLayout(summary_);
    card->setContentsMargins(14, 14, 14, 14);
    card->setSpacing(10);
    header_ = radarLabel(QString(), kit::systemFont(20, FontWeight::semibold),
                         kit::toQColor(primaryTextColor()), summary_);
    card->addWidget(header_);
    distribution_ = radarLabel(QString(), kit::systemFont(12, FontWeight::medium),
                               kit::toQColor(secondaryTextColor()), summary_);
    card->addWidget(distribution_);
    card->addSpacing(4);
    rows_ = new RadarRecommendationRowsView(summary_);
    card->addWidget(rows_);
    status_ =
        new RadarSymbolLine("checkmark.circle.fill", qColor(radarTeal()),
                            kit::systemFont(11, FontWeight::medium), kit::white(0.85), summary_);
    card->addWidget(status_);
    failuresTitle_ =
        radarLabel(QString(), kit::systemFont(10, FontWeight::bold, FontDesign::rounded),
                   kit::toQColor(tertiaryTextColor()), summary_);
    card->addWidget(failuresTitle_);
    // The panel owns the row model and the list is given a bare pointer to it. The rows do not
    // pass through sync(), which sets only the title and whether the two show.
    failureRows_ = std::make_unique<kit::RowItemModel>(model_->trashFailureRows());
    failures_ = new RadarFailureListView(failureRows_.get(), summary_);
    card->addWidget(failures_);
    column_->addWidget(summary_);

    detail_ = new QWidget(this);
    detailLayout_ = new QVBoxLayout(detail_);
    detailLayout_->setContentsMargins(0, 0, 0, 0);
    prompt_ = new kit::GlassCard(16, detail_);
    prompt_->setObjectName(QStringLiteral("radarEmptyDetailPrompt"));
    prompt_->setMinimumHeight(130);
    auto* promptColumn = new QVBoxLayout(prompt_);
    promptColumn->setContentsMargins(14, 14, 14, 14);
    promptColumn->setSpacing(8);
    promptColumn->addStretch(1);
    promptColumn->addWidget(
        new RadarSymbolView("hand.tap", 20, kit::toQColor(tertiaryTextColor()), prompt_), 0,
        Qt::AlignHCenter);
    auto* promptText =
        radarLabel(kit::qtText(emptyDetailPromptText()), kit::systemFont(12, FontWeight::medium),
                   kit::toQColor(tertiaryTextColor()), prompt_);
    promptText->setAlignment(Qt::AlignHCenter);
    promptColumn->addWidget(promptText, 0, Qt::AlignHCenter);
    promptColumn->addStretch(1);
    detailLayout_->addWidget(prompt_);
    column_->addWidget(detail_);
    auto* fade = new QGraphicsOpacityEffect(detail_);
    // The effect is on only while the details are partly transparent, so that at rest they are
    // drawn directly rather than through an offscreen picture.
    fade->setEnabled(false);
    detail_->setGraphicsEffect(fade);
    detailOpacity_ = new kit::AnimatedValue(detail_, 1);
    connect(detailOpacity_, &kit::AnimatedValue::changed, this, [this, fade] {
        // An animation may run past its target: a value of 1.04 is clamped to 1, which also
        // switches the effect off.
        const double opacity = std::clamp(detailOpacity_->value(), 0.0, 1.0);
        fade->setOpacity(opacity);
        fade->setEnabled(opacity < 1);
    });

    // This stretch is item 2 of the column, after the summary card (0) and the details (1).
    // syncDetail() sets stretches by these indices, so a widget inserted above here would shift
    // them.
    column_->addStretch(1);
    notice_ = new RadarSymbolLine("exclamationmark.triangle.fill", qColor(radarSystemOrange()),
                                  kit::systemFont(11, FontWeight::medium), kit::white(0.85), this);
    column_->addWidget(notice_);
    clean_ = new RadarCleanButton(this);
    clean_->setObjectName(QStringLiteral("radarCleanButton"));
    // The shadow's margin is inside the button: the column's spacing is to the shadow.
    column_->addWidget(clean_);
    connect(clean_, &QAbstractButton::clicked, this, [weak = std::weak_ptr(model_)] {
        if (const auto model = weak.lock())
            model->moveRecommendedToTrash();
    });

    connections_.emplace_back(model_->changed.connect([this](Property property) {
        switch (property) {
            case Property::counters:
            case Property::lastCleanedCount:
            case Property::trashProgress:
            case Property::trashFailures:
            case Property::trashNotice:
                sync();
                break;
            case Property::trashConfirmation:
                syncAlert();
                break;
            case Property::selectedID:
                // What shows now comes in by the animation of the change (a tap's); a
                // selection cleared by an action springs in.
                if (const auto& animation = shell::currentAnimation();
                    animation && focusedID() != shownFocus_) {
                    // The test above needs shownFocus_ from before the change, so it has to run
                    // before syncDetail() overwrites it. Starting from 0 makes the new content
                    // fade in even if an earlier fade was still under way.
                    detailOpacity_->setValue(0);
                    detailOpacity_->animateTo(1, *animation);
                } else if (hadSelection_ && !model_->selectedID()) {
                    // hadSelection_ still describes the state before this signal, so this branch
                    // runs when a selection was really lost, as with Escape, and not when there
                    // was none to begin with.
                    detailOpacity_->setValue(0);
                    detailOpacity_->animateTo(1, selectionClearAnimation());
                }
                // Updated after both tests, which compare the old state with the new.
                hadSelection_ = model_->selectedID().has_value();
                syncDetail();
                break;
            case Property::system:
            case Property::hoveredID:
                // Not forced: if the focused particle is still the same, the visible inspector is
                // left as it is.
                syncDetail();
                break;
            case Property::iconCache:
            case Property::singleTrash:
                // Forced because a new icon or a change in a single item's trashing can leave the
                // particle itself equal, and the comparison in syncDetail() would then skip the
                // refill.
                syncDetail(/*force=*/true);
                break;
            default:
                break;
        }
    }));
    connections_.emplace_back(
        model_->inspectorDetails().loaded.connect([this](const std::string& path) {
            // Details arrive by path and perhaps after the focus has moved on. A result for
            // another path is ignored; one for the focused item forces a refill, since the
            // particle has not changed.
            const Particle* focused = model_->focusedParticle();
            const auto url = focused ? inspectorItemURL(*focused) : std::nullopt;
            if (url && url->path() == path)
                syncDetail(/*force=*/true);
        }));
    // Signals report only later changes, so the starting state is read here. A confirmation
    // already pending in the model opens its box at once.
    sync();
    syncDetail();
    syncAlert();
}

// The inspector receives its actions when constructed, so an existing one is deleted and
// syncDetail() builds another if a particle is in focus. The deletion is immediate, so this must
// not be called from one of the inspector's own handlers.
void RadarSidePanel::setItemActions(RadarItemActions actions) {
    actions_ = std::move(actions);
    if (inspector_) {
        detailLayout_->removeWidget(inspector_);
        delete inspector_;
        inspector_ = nullptr;
    }
    syncDetail(/*force=*/true);
}

// The box is disconnected before it closes, so closing it does not call back into a panel being
// destroyed. The model is shared and may outlive the panel, hence the subscriptions are dropped
// first thing after that.
RadarSidePanel::~RadarSidePanel() {
    if (alert_) {
        alert_->disconnect();
        alert_->close();
    }
    connections_.clear();
}

double RadarSidePanel::detailOpacity() const {
    return detailOpacity_->value();
}

QWidget* RadarSidePanel::emptyPrompt() const {
    return prompt_;
}

void RadarSidePanel::sync() {
    const ResidualRadarViewModel& model = *model_;
    header_->setText(kit::qtText(sidePanelHeaderText(model.fileCount(), model.resourceCount())));
    distribution_->setText(
        kit::qtText(sidePanelDistributionText(model.categoryCount(), model.resourceCount())));
    rows_->setRows(
        brivane::recommendationRows(model.cleanCount(), model.reviewCount(), model.keepCount()));
    // Without a value the line is hidden and its old text stays, unseen, until the next status.
    const auto status = lastCleanedStatusText(model.lastCleanedCount(), model.lastCleanWasDryRun());
    status_->setVisible(status.has_value());
    if (status)
        status_->setText(kit::qtText(*status));
    const auto failures = static_cast<std::int64_t>(model.lastTrashFailures().size());
    failuresTitle_->setVisible(failures > 0);
    failures_->setVisible(failures > 0);
    failuresTitle_->setText(kit::qtText(trashFailuresTitle(failures)));
    notice_->setVisible(!model.trashNotice().empty());
    notice_->setText(kit::nameText(model.trashNotice()));
    clean_->setState(cleanButtonState(model.cleanCandidateCount(), model.cleanCandidateBytes(),
                                      model.trashProgress()));
}

// Returns a copy of the id instead of the model's pointer, so shownFocus_ can be compared later
// even if the model has replaced its particles.
std::optional<platform::Uuid> RadarSidePanel::focusedID() const {
    const Particle* focused = model_->focusedParticle();
    return focused ? std::optional(focused->id) : std::nullopt;
}

// The inspector is built on first need and afterwards hidden rather than deleted when the focus
// goes, so returning to a particle only refills it.
void RadarSidePanel::syncDetail(bool force) {
    const Particle* focused = model_->focusedParticle();
    shownFocus_ = focusedID();
    prompt_->setVisible(focused == nullptr);
    // The inspector takes the room down to the button; the prompt only its own.
    column_->setStretch(1, focused ? 1 : 0);
    column_->setStretch(2, focused ? 0 : 1);
    if (!focused) {
        if (inspector_)
            inspector_->hide();
        return;
    }
    if (!inspector_) {
        inspector_ = new RadarInspector(model_, actions_, detail_);
        detailLayout_->addWidget(inspector_);
        // A new inspector has no content yet, so it must be filled whatever the comparison below
        // would say.
        force = true;
    }
    // While nothing is in focus, forced updates return early and never reach the hidden inspector.
    // It is therefore refilled on reappearing, even for the same particle.
    if (force || inspector_->isHidden() || !(inspector_->particle() == *focused))
        inspector_->showParticle(*focused);
    inspector_->setVisible(true);
    detail_->updateGeometry();
}

// Brings the box in line with the model: a confirmation without a box opens one, and a box without
// a confirmation is closed. If both or neither exist nothing happens, so repeated signals do not
// stack boxes.
void RadarSidePanel::syncAlert() {
    const auto& confirmation = model_->trashConfirmation();
    if (confirmation && !alert_) {
        const RadarCleanAlertTexts texts = cleanAlertTexts(*confirmation);
        const kit::AlertSpec spec{texts.title,
                                  texts.message,
                                  {{texts.cancel, kit::AlertButton::Role::cancel},
                                   {texts.confirm, kit::AlertButton::Role::destructive,
                                    /*isDefault=*/true}}};
        alert_ = kit::openAlert(this, spec, [this](int chosen) {
            // Cleared before the model is told, because its answer may change the confirmation and
            // re-enter syncAlert(), which would otherwise try to close the box being answered.
            alert_ = nullptr;
            // The index follows the button order in the spec: 0 is cancel and 1 is confirm.
            // Anything but 1 counts as a dismissal.
            if (chosen == 1)
                model_->confirmMoveToTrash();
            else
                model_->dismissMoveToTrash();
        });
    } else if (!confirmation && alert_) {
        // The model has already withdrawn the confirmation, so the box is disconnected before
        // closing; its callback would otherwise send a dismissal back.
        QMessageBox* open = alert_;
        alert_ = nullptr;
        open->disconnect();
        open->close();
    }
}

}  // namespace brivane::radar::ui
