/*
 * Builds the card that asks before a scoped removal, with one row for each bucket of the request
 * and the total beside the buttons. The request is turned into texts in the constructor and not
 * kept, so a changed request needs a new card. Setting the inherited buttons and key actions lets
 * presentJunkCard show it like the other cards.
 */
#include "junk/ui/cards/junk_scoped_removal_card.h"

#include <QBoxLayout>
#include <QLabel>

#include "app/kit/kit_color.h"
#include "app/kit/paragraph_label.h"
#include "junk/ui/cards/junk_card_parts.h"
#include "junk/ui/junk_shared_widgets.h"
#include "junk/ui/junk_visual_kit.h"
#include "platform/text/localization.h"

namespace brivane::junk::ui {

using kit::qtText;
using kit::white;

JunkScopedRemovalConfirmationCard::JunkScopedRemovalConfirmationCard(
    const JunkScopedRemovalRequest& request, std::function<void()> onCancel,
    std::function<void()> onConfirm, QWidget* parent)
    : JunkCardContent(520, parent) {
    setObjectName(QStringLiteral("junkScopedRemovalConfirmationCard"));
    QBoxLayout* column = card::column(this, 16, 24);
    column->addWidget(card::label(scopedConfirmationTitle(), 20, FontWeight::bold, white(1), this));
    column->addWidget(card::paragraph(scopedConfirmationBody(), 13, 0.68, 3, this));
    auto* buckets = new QVBoxLayout();
    buckets->setSpacing(10);
    // The rows come in the order scopedBuckets gives them, and no buckets means no rows. They
    // share one object name, so a lookup by name has to ask for all matches to see more than one.
    for (const JunkScopedBucket& bucket : scopedBuckets(request)) {
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("scopedBucket"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        line->addWidget(new JunkSymbolView(std::string(bucket.symbol), 15, white(0.85), 24, row));
        line->addWidget(card::label(bucket.label, 14, FontWeight::semibold, white(0.92), row));
        // The stretch takes the spare width, which pushes count and size to the right edge.
        line->addStretch(1);
        line->addWidget(card::label(bucket.countText, 12, FontWeight::medium, white(0.5), row,
                                    FontDesign::rounded));
        line->addWidget(card::label(bucket.sizeText, 12, FontWeight::semibold, white(0.6), row,
                                    FontDesign::rounded));
        buckets->addWidget(row);
        // Goes up with each row added, so three buckets raise it by 3.
        ++bucketCount_;
    }
    column->addLayout(buckets);
    dismiss_ = new JunkButton(qtText(platform::L("common.cancel", "Cancel")),
                              JunkSecondaryButtonStyle{}, this);
    action_ = new JunkButton(qtText(platform::L("common.remove", "Remove")),
                             JunkPrimaryButtonStyle{}, this);
    auto* total = card::label(scopedTotalText(request), 13, FontWeight::semibold, white(0.6), this,
                              FontDesign::rounded);
    total->setObjectName(QStringLiteral("scopedTotal"));
    column->addLayout(card::buttonRow(dismiss_, action_, total));
    connect(dismiss_, &QAbstractButton::clicked, this, [onCancel] { onCancel(); });
    connect(action_, &QAbstractButton::clicked, this, [onConfirm] { onConfirm(); });
    // Both key slots cancel, so removal needs the Remove button itself. The click lambda above
    // holds its own copy of onCancel.
    actions_ = {onCancel, onCancel};
}

}  // namespace brivane::junk::ui
