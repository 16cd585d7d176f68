/*
 * Builds two progress cards without buttons, one measured by a completed count and one showing
 * only a spinner with texts; both are filled once in the constructor and neither sets actions_.
 */
#include "junk/ui/cards/universal_binary_progress_cards.h"

#include <QBoxLayout>

#include "app/kit/paragraph_label.h"
#include "junk/ui/cards/junk_card_parts.h"
#include "junk/viewmodel/junk_removal_card_texts.h"

namespace brivane::junk::ui {

UniversalBinaryRemovalProgressCard::UniversalBinaryRemovalProgressCard(int total, int completed,
                                                                       const QString& activeName,
                                                                       QWidget* parent)
    : JunkCardContent(460, parent) {
    setObjectName(QStringLiteral("universalBinaryRemovalProgressCard"));
    // The constructor takes total before completed, while both helpers take completed first. All
    // are plain ints, so a swapped pair would compile and show the wrong progress.
    card::fillProgress(this, binaryProgressTitle(), activeName,
                       removalProgressFraction(completed, total),
                       binaryProgressDetail(completed, total));
}

UniversalBinaryBackupOperationProgressCard::UniversalBinaryBackupOperationProgressCard(
    const QString& title, const QString& activeName, const QString& detail, QWidget* parent)
    : JunkCardContent(460, parent) {
    setObjectName(QStringLiteral("universalBinaryBackupOperationProgressCard"));
    QBoxLayout* column = card::column(this, 18, 24);
    // The shared card helpers take UTF-8 std::string for the title and the paragraph, hence
    // toStdString, while the active name stays a QString.
    column->addWidget(card::spinnerHeader(title.toStdString(), activeName, this));
    column->addWidget(card::paragraph(detail.toStdString(), 12, 0.58, 3, this));
}

}  // namespace brivane::junk::ui
