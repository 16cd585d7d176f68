/*
 * Shows the outcome of a restore as a single header, whose badge and title follow from the kind
 * while the message is shown as given, above the shared close and rescan buttons.
 */
#include "junk/ui/cards/universal_binary_restore_message_card.h"

#include <QBoxLayout>

#include "junk/ui/cards/junk_card_parts.h"
#include "junk/viewmodel/junk_removal_card_texts.h"

namespace brivane::junk::ui {

UniversalBinaryRestoreMessageCard::UniversalBinaryRestoreMessageCard(
    UniversalBinaryRestoreMessageKind kind, const QString& message, bool dryRun,
    std::function<void()> onClose, std::function<void()> onRescan, QWidget* parent)
    : JunkCardContent(500, parent) {
    setObjectName(QStringLiteral("universalBinaryRestoreMessageCard"));
    QBoxLayout* column = card::column(this, 18, 24);
    column->addWidget(card::header(new card::Badge(restoreMessageBadge(kind), 28),
                                   restoreMessageTitle(kind, dryRun), message.toStdString(), this,
                                   Qt::AlignVCenter));
    // The callbacks are moved, so they are empty afterwards; keep this their last use.
    addCloseAndRescan(column, std::move(onClose), std::move(onRescan));
}

}  // namespace brivane::junk::ui
