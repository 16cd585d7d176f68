/*
 * Builds the cards for three stages of removing simulator runtimes, each filled once in its
 * constructor from the values passed in. The confirmation lists the targets in a height-capped
 * scroll area and puts their total beside the buttons; the progress card shows a spinner, a name
 * and a counter; the result card turns a report into figure rows. Clicks go straight to the
 * caller's callbacks, so the cards themselves delete nothing. The two cards with buttons also fill
 * the inherited actions_ pair, with cancel or close in both places.
 */
#include "junk/ui/cards/simulator_runtime_removal_cards.h"

#include <QBoxLayout>
#include <QLabel>

#include "app/kit/disk_text.h"
#include "app/kit/kit_color.h"
#include "app/kit/paragraph_label.h"
#include "junk/ui/cards/junk_card_parts.h"
#include "junk/ui/junk_shared_widgets.h"
#include "junk/ui/junk_visual_kit.h"
#include "junk/viewmodel/junk_removal_card_texts.h"
#include "platform/text/localization.h"
#include "scan/byte_count_format.h"

namespace brivane::junk::ui {

using kit::qtText;
using kit::white;

SimulatorRuntimeRemovalCard::SimulatorRuntimeRemovalCard(
    const std::vector<SimulatorRuntimeRemovalTarget>& targets, std::function<void()> onCancel,
    std::function<void()> onConfirm, QWidget* parent)
    : JunkCardContent(520, parent) {
    setObjectName(QStringLiteral("simulatorRuntimeRemovalCard"));
    QBoxLayout* column = card::column(this, 16, 24);
    column->addWidget(
        card::label(simulatorConfirmationTitle(), 20, FontWeight::bold, white(1), this));
    column->addWidget(card::paragraph(simulatorConfirmationBody(), 13, 0.68, 3, this));
    // The rows live in their own widget rather than in the card's column, so that a long list
    // scrolls inside 180 pixels instead of stretching the card and pushing the buttons away.
    auto* rows = new QWidget();
    auto* lines = new QVBoxLayout(rows);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(8);
    for (const auto& target : targets) {
        auto* line = new QHBoxLayout();
        // Stretch 1 gives the name all the width the size label leaves, which keeps the sizes at
        // the trailing edge whatever the length of the names.
        line->addWidget(
            new JunkFittingLabel(kit::nameText(target.displayName),
                                 kit::systemFont(13, FontWeight::medium), white(0.9), 1.0, rows),
            1);
        line->addWidget(card::label(formatByteCount(target.size), 12, FontWeight::medium,
                                    white(0.5), rows, FontDesign::rounded));
        lines->addLayout(line);
    }
    list_ = card::cappedScroll(rows, 180, this);
    column->addWidget(list_);
    dismiss_ = new JunkButton(qtText(platform::L("common.cancel", "Cancel")),
                              JunkSecondaryButtonStyle{}, this);
    action_ =
        new JunkButton(qtText(simulatorConfirmationDeleteTitle()), JunkPrimaryButtonStyle{}, this);
    column->addLayout(
        card::buttonRow(dismiss_, action_,
                        card::label(simulatorTotalText(targets), 13, FontWeight::semibold,
                                    white(0.6), this, FontDesign::rounded)));
    // The lambdas drop the checked flag that clicked carries. They call the callbacks without
    // testing them, so both must be set: an empty std::function throws when called.
    connect(dismiss_, &QAbstractButton::clicked, this, [onCancel] { onCancel(); });
    connect(action_, &QAbstractButton::clicked, this, [onConfirm] { onConfirm(); });
    // Both entries are onCancel, so nothing run through actions_ can start the deletion; onConfirm
    // is reached by the button's click alone.
    actions_ = {onCancel, onCancel};
}

// The counts and the name are fixed at construction and there is no setter, so showing a further
// step takes new values in a new card or a change to the labels, which carry object names to be
// found by.
SimulatorRuntimeRemovalProgressCard::SimulatorRuntimeRemovalProgressCard(int total, int completed,
                                                                         const QString& activeName,
                                                                         QWidget* parent)
    : JunkCardContent(420, parent) {
    setObjectName(QStringLiteral("simulatorRuntimeRemovalProgressCard"));
    QBoxLayout* column = card::column(this, 14, 28);
    column->addWidget(card::largeSpinner(this), 0, Qt::AlignHCenter);
    column->addWidget(
        card::label(simulatorProgressTitle(), 16, FontWeight::semibold, white(1), this), 0,
        Qt::AlignHCenter);
    auto* name = new JunkFittingLabel(activeName, kit::systemFont(13, FontWeight::medium),
                                      white(0.6), 1.0, this);
    name->setObjectName(QStringLiteral("simulatorActiveName"));
    column->addWidget(name, 0, Qt::AlignHCenter);
    auto* counter = card::label(simulatorProgressCounter(completed, total), 12, FontWeight::medium,
                                white(0.4), this, FontDesign::rounded);
    counter->setObjectName(QStringLiteral("simulatorCounter"));
    column->addWidget(counter, 0, Qt::AlignHCenter);
}

SimulatorRuntimeRemovalResultCard::SimulatorRuntimeRemovalResultCard(
    const SimulatorRuntimeRemovalReport& report, bool dryRun, std::function<void()> onClose,
    std::function<void()> onRescan, QWidget* parent)
    : JunkCardContent(460, parent) {
    setObjectName(QStringLiteral("simulatorRuntimeRemovalResultCard"));
    QBoxLayout* column = card::column(this, 14, 24);
    column->addWidget(
        card::label(simulatorResultTitle(dryRun), 20, FontWeight::bold, white(1), this));
    auto* rows = new QVBoxLayout();
    rows->setSpacing(8);
    for (const JunkCardFigure& figure : simulatorResultRows(report, dryRun))
        rows->addWidget(card::metricRow(figure, this));
    column->addLayout(rows);
    if (const auto note = simulatorDryRunNote(report, dryRun))
        column->addWidget(card::paragraph(*note, 12, 0.56, 3, this));
    // Here dismiss_ holds Rescan and action_ holds Done, so the leading button does not close the
    // card as it does in the confirmation. Keep the two connections below in step with this.
    dismiss_ = new JunkButton(qtText(simulatorRescanTitle()), JunkSecondaryButtonStyle{}, this);
    action_ = new JunkButton(qtText(simulatorDoneTitle()), JunkPrimaryButtonStyle{}, this);
    column->addLayout(card::buttonRow(dismiss_, action_));
    connect(dismiss_, &QAbstractButton::clicked, this, [onRescan] { onRescan(); });
    connect(action_, &QAbstractButton::clicked, this, [onClose] { onClose(); });
    actions_ = {onClose, onClose};
}

}  // namespace brivane::junk::ui
