/*
 * Lays out a finished report from top to bottom: badge with title and summary, a row of figures,
 * an optional note, and a panel for the first failure. The texts come from helpers that take the
 * report, most of them with dryRun too, and the buttons from the inherited addCloseAndRescan.
 */
#include "junk/ui/cards/universal_binary_removal_result_card.h"

#include <QBoxLayout>

#include "app/kit/kit_color.h"
#include "app/kit/paragraph_label.h"
#include "junk/ui/cards/junk_card_parts.h"
#include "junk/viewmodel/junk_removal_card_texts.h"

namespace brivane::junk::ui {

UniversalBinaryRemovalResultCard::UniversalBinaryRemovalResultCard(
    const UniversalBinaryRemovalReport& report, bool dryRun, std::function<void()> onClose,
    std::function<void()> onRescan, QWidget* parent,
    const platform::DateFormatSettings& dateSettings)
    : JunkCardContent(520, parent) {
    setObjectName(QStringLiteral("universalBinaryRemovalResultCard"));
    QBoxLayout* column = card::column(this, 18, 24);
    column->addWidget(card::header(new card::Badge(binaryResultBadge(report), 28),
                                   binaryResultTitle(report, dryRun),
                                   binaryResultSummary(report, dryRun, dateSettings), this));
    column->addWidget(card::figureRow(binaryResultFigures(report, dryRun), this));
    if (const auto note = binaryResultDryRunNote(report, dryRun))
        column->addWidget(card::paragraph(*note, 12, 0.56, 3, this));
    // The check guards front(), which is undefined on an empty list. With three failures only the
    // first one's name and message appear here.
    if (!report.failures.empty()) {
        const auto& first = report.failures.front();
        column->addWidget(new card::DetailPanel(binaryFailureNameLine(first), first.message, 0.07,
                                                0.84, false, this));
    }
    addCloseAndRescan(column, std::move(onClose), std::move(onRescan));
}

}  // namespace brivane::junk::ui
