/*
 * Builds the modal cards for removing junk files and puts them on, or takes them off, the window's
 * overlay host. Each constructor turns its arguments into child widgets once and offers no way to
 * refresh them, so new progress means a new card. Cards with buttons also fill dismiss_, action_
 * and actions_; presentJunkCard reads these to hand over the key actions and place the focus, so
 * they must be set before it runs. The frame it returns is what dismissJunkCard takes later.
 */
#include "junk/ui/cards/junk_file_removal_cards.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/paragraph_label.h"
#include "app/shell/ui/shell_widgets.h"
#include "junk/ui/cards/junk_card_parts.h"
#include "junk/ui/junk_shared_widgets.h"
#include "junk/ui/junk_visual_kit.h"
#include "junk/viewmodel/junk_removal_card_texts.h"
#include "junk/viewmodel/junk_review_texts.h"
#include "platform/text/localization.h"

namespace brivane::junk::ui {

using kit::hexColor;
using kit::qtText;
using kit::white;

JunkCardContent::JunkCardContent(int width, QWidget* parent) : QWidget(parent) {
    // Pixels outside the rounded fill of paintEvent stay see-through; an opaque background would
    // square off the corners.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(width);
}

// The targets are only read here, for the trash share and the figures, and the card keeps no
// reference to them. Both callbacks are copied and must be callable, since calling an empty
// std::function throws.
JunkFileRemovalConfirmationCard::JunkFileRemovalConfirmationCard(
    JunkCleanupManagerCategory category, const std::vector<JunkFileRemovalTarget>& targets,
    bool dryRun, std::function<void()> onCancel, std::function<void()> onConfirm, QWidget* parent)
    : JunkCardContent(560, parent) {
    setObjectName(QStringLiteral("junkFileRemovalConfirmationCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);
    column->addWidget(card::header(
        new card::Badge(std::string(fileConfirmationSymbol(category)), hexColor("B7FF8A"),
                        hexColor(categoryAccentHex(category)), 26, nullptr),
        removalConfirmationTitle(category),
        removalConfirmationDescription(category, dryRun, trashShare(targets)), this));
    column->addWidget(card::figureRow(fileConfirmationFigures(category, targets, dryRun), this));
    auto* lines = new QVBoxLayout();
    lines->setSpacing(10);
    for (const auto& line : fileConfirmationSafetyLines(category, dryRun))
        lines->addWidget(
            new UniversalBinarySafetyLine(std::string(line.symbol), qtText(line.text), this));
    column->addLayout(lines);
    dismiss_ =
        new JunkButton(qtText(removalConfirmationCancelTitle()), JunkSecondaryButtonStyle{}, this);
    // Both styles are wrapped in JunkTextButtonStyle because the two branches of a conditional
    // need one common type.
    action_ = new JunkButton(qtText(removalConfirmationConfirmTitle(category, dryRun)),
                             fileConfirmationIsDestructive(category, dryRun)
                                 ? JunkTextButtonStyle(JunkDestructiveButtonStyle{})
                                 : JunkTextButtonStyle(JunkPrimaryButtonStyle{}),
                             this);
    column->addLayout(card::buttonRow(dismiss_, action_));
    connect(dismiss_, &QAbstractButton::clicked, this, [onCancel] { onCancel(); });
    connect(action_, &QAbstractButton::clicked, this, [onConfirm] { onConfirm(); });
    // Both key slots get onCancel, so neither of them can confirm; onConfirm is reached through
    // action_ alone.
    actions_ = {onCancel, onCancel};
}

JunkFileRemovalProgressCard::JunkFileRemovalProgressCard(JunkCleanupManagerCategory category,
                                                         int total, int completed,
                                                         const QString& activeName, QWidget* parent)
    : JunkCardContent(460, parent) {
    setObjectName(QStringLiteral("junkFileRemovalProgressCard"));
    // The constructor takes total before completed, while both helpers take completed first. All
    // are ints, so a swap would compile and turn 3 of 12 into 12 of 3. No buttons are made, so
    // dismiss_ and action_ stay null.
    card::fillProgress(this, fileProgressTitle(), activeName,
                       removalProgressFraction(completed, total),
                       fileProgressDetail(completed, total, category));
}

JunkFileRemovalResultCard::JunkFileRemovalResultCard(const JunkFileRemovalReport& report,
                                                     bool dryRun, std::function<void()> onClose,
                                                     std::function<void()> onRescan,
                                                     QWidget* parent)
    : JunkCardContent(520, parent) {
    setObjectName(QStringLiteral("junkFileRemovalResultCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);
    const JunkCardBadge badge = fileResultBadge(report);
    column->addWidget(
        card::header(new card::Badge(std::string(badge.symbol), hexColor(badge.symbolColorHex),
                                     hexColor(badge.tintHex), 28, nullptr),
                     removalResultTitle(report, dryRun), removalResultSummary(report), this));
    column->addWidget(card::figureRow(fileResultFigures(report, dryRun), this));
    column->addWidget(card::paragraph(fileResultFreedSpaceText(report, dryRun), 12, 0.56, 3, this));
    // With four failures one panel appears, for the first. The check is needed because front() is
    // undefined on an empty vector.
    if (!report.failures.empty()) {
        const auto& first = report.failures.front();
        column->addWidget(
            new card::DetailPanel(first.displayName, first.message, 0.07, 0.84, false, this));
    }
    if (!report.protections.empty()) {
        const auto& first = report.protections.front();
        column->addWidget(
            new card::DetailPanel(first.displayName, first.message, 0.05, 0.78, true, this));
    }
    addCloseAndRescan(column, std::move(onClose), std::move(onRescan));
}

// Appends to the end of the column, so it is called once the rest of the card is in place. Setting
// dismiss_ to Close is what gives Close the first focus.
void JunkCardContent::addCloseAndRescan(QBoxLayout* column, std::function<void()> onClose,
                                        std::function<void()> onRescan) {
    dismiss_ = new JunkButton(qtText(platform::L("common.close", "Close")),
                              JunkSecondaryButtonStyle{}, this);
    action_ = new JunkButton(qtText(platform::L("common.rescan", "Rescan")),
                             JunkPrimaryButtonStyle{}, this);
    column->addLayout(card::buttonRow(dismiss_, action_));
    connect(dismiss_, &QAbstractButton::clicked, this, [onClose] { onClose(); });
    connect(action_, &QAbstractButton::clicked, this, [onRescan] { onRescan(); });
    // The lambda above copied onClose, so it is still whole here; moving it into the capture would
    // leave both slots with a moved-from function.
    actions_ = {onClose, onClose};
}

// Without a blurring material behind the frame, the page's text would show through the
// card: a dark fill under the content keeps it readable.
void JunkCardContent::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 22, 22);
    painter.fillPath(path, QColor(14, 20, 18, 246));
}

// Content without a dismissing button, such as the progress card, leaves the focus where it was.
QWidget* presentJunkCard(kit::OverlayHost& host, JunkCardContent* content, int z) {
    auto* frame = new JunkModalBackdrop(content);
    host.present(frame, junkModalBackdropColor(), z, content->actions());
    // The keyboard starts on the dismissing button, which Return never turns destructive.
    if (content->dismissButton() != nullptr)
        content->dismissButton()->setFocus(Qt::OtherFocusReason);
    frame->enter();
    return frame;
}

void dismissJunkCard(kit::OverlayHost* host, QWidget* frame) {
    // A null frame also makes qobject_cast return null, so it falls past both branches and nothing
    // happens.
    if (auto* card = qobject_cast<JunkModalBackdrop*>(frame)) {
        card->leave(host);
    } else if (frame != nullptr) {
        if (host != nullptr)
            host->dismiss(frame);
        // The deletion waits for the event loop, so a button inside the frame can lead here from
        // its own clicked signal. A null host skips only the removal from the overlay.
        frame->deleteLater();
    }
}

}  // namespace brivane::junk::ui
