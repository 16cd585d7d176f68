/*
 * Builds the cards of the review page from labels, glyph badges and buttons, and fills them from
 * plain numbers. Each card's constructor lays out its children, ties its buttons to the callbacks
 * it was given and ends with a setValues call on zeros, so texts and button states exist before
 * real values arrive. Later setValues calls ask the view-model functions for the title, the
 * subtitle and the buttons to offer, then apply the answers to the same widgets. The cards hold no
 * totals or counts, so whoever changes the numbers has to call setValues again.
 */
#include "junk/ui/junk_review_cards.h"

#include <QBoxLayout>
#include <QLabel>

#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/paragraph_label.h"
#include "app/shell/ui/shell_widgets.h"
#include "junk/viewmodel/junk_cleanup_pages.h"
#include "junk/viewmodel/junk_review_texts.h"

namespace brivane::junk::ui {

namespace {

using kit::hexColor;
using kit::qtText;
using kit::white;

// The label starts empty because a card's title depends on its values; setValues writes it.
// Wrapping lets a long title take more height instead of widening the card.
QLabel* cardTitle(double size, QWidget* parent) {
    auto* label = shell::ui::makeLabel({}, size, FontWeight::bold, Qt::white, parent);
    label->setWordWrap(true);
    return label;
}

kit::ParagraphLabel* cardSubtitle(QWidget* parent) {
    return new kit::ParagraphLabel({}, kit::systemFont(16, FontWeight::medium), white(0.68), 4,
                                   parent);
}

// Flexible space, then the buttons at the trailing edge.
QHBoxLayout* buttonRow(std::initializer_list<QWidget*> buttons) {
    // The row has no parent here; the card takes it over through addLayout. The buttons are
    // already children of the card, so the row only places them.
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addStretch(1);
    for (QWidget* button : buttons) {
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
    return row;
}

// The callback moves into the handler, which belongs to the connection and goes away with the
// button. An empty callback is allowed: the click then does nothing, where calling an empty
// std::function would throw.
JunkButton* makeCheckButton(std::function<void()> onCheck, QWidget* parent) {
    auto* button = new JunkButton(qtText(cardCheckTitle()), JunkSecondaryButtonStyle{}, parent);
    QObject::connect(button, &QAbstractButton::clicked, button, [onCheck = std::move(onCheck)] {
        if (onCheck) {
            onCheck();
        }
    });
    // On a card with nothing to check it gives up its place rather than stand there faint:
    // a pale "Check" still reads as something to press, and the card's title already says
    // there is nothing. Its room stays, so the card keeps its shape.
    QSizePolicy policy = button->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    // sizePolicy() hands out a copy, so the changed flag counts only once the policy is set back
    // on the button.
    button->setSizePolicy(policy);
    return button;
}

// Whether the card has something to check: its Check is shown and takes clicks, or is gone.
void offerCheck(JunkButton* check, bool enabled) {
    // Disabling goes beyond hiding: a click() made from code on a disabled button is ignored too,
    // so the callback cannot run while there is nothing to check.
    check->setEnabled(enabled);
    check->setVisible(enabled);
}

JunkButton* makeCleanButton(std::function<void()> onClean, QWidget* parent) {
    auto* button = new JunkButton(qtText(cardCleanTitle()), JunkPrimaryButtonStyle{}, parent);
    QObject::connect(button, &QAbstractButton::clicked, button, [onClean = std::move(onClean)] {
        if (onClean) {
            onClean();
        }
    });
    // Clean starts out absent, with no animation given; setValues passes the spring when it
    // decides whether the button shows.
    button->setPresent(false, std::nullopt);
    return button;
}

// The three badges of the System Junk card, layered about the centre.
class SystemIllustration final : public QWidget {
  public:
    explicit SystemIllustration(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TranslucentBackground);
        // 112 plus 22 above and 22 below makes 156. The height is fixed, so only the width changes
        // the places worked out in resizeEvent.
        setFixedHeight(112 + 2 * 22);
        // The order of creation is the stacking order: the circle lies over the seal and the
        // document over both. Creating them in another order changes which badge covers which.
        seal_ = new JunkGlyphBadge("checkmark.seal.fill", hexColor("70E86D"), this);
        circle_ = new JunkGlyphBadge("checkmark.circle.fill", hexColor("79E85F"), this);
        doc_ = new JunkGlyphBadge("doc.fill", hexColor("63C85E"), this);
    }

  protected:
    // No layout holds the badges, so each resize has to place them again. At a width of 300 and a
    // height of 156 the base point is (126, 54): the circle goes there, the seal to (68, 66) and
    // the document to (194, 70).
    void resizeEvent(QResizeEvent*) override {
        const QPoint centre(width() / 2 - 24, height() / 2 - 24);
        seal_->move(centre + QPoint(-58, 12));
        circle_->move(centre);
        doc_->move(centre + QPoint(68, 16));
    }

  private:
    JunkGlyphBadge* seal_;
    JunkGlyphBadge* circle_;
    JunkGlyphBadge* doc_;
};

}  // namespace

JunkSystemCard::JunkSystemCard(std::function<void()> onCheck, std::function<void()> onClean,
                               QWidget* parent)
    : JunkCleanupGlassCard(parent) {
    setObjectName(QStringLiteral("junkSystemCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    title_ = cardTitle(22, this);
    column->addWidget(title_);
    column->addSpacing(12);
    subtitle_ = cardSubtitle(this);
    column->addWidget(subtitle_);
    // The stretch takes the spare height, so the illustration and the buttons stay at the bottom
    // however many lines the texts above them need.
    column->addStretch(1);
    column->addWidget(new SystemIllustration(this));
    check_ = makeCheckButton(std::move(onCheck), this);
    clean_ = makeCleanButton(std::move(onClean), this);
    column->addLayout(buttonRow({check_, clean_}));
    // This comes last because setValues writes through title_, subtitle_, check_ and clean_, which
    // have no value until the lines above set them.
    setValues(0, 0);
}

// The number of selected items affects only the buttons; both texts follow from the bytes alone.
void JunkSystemCard::setValues(std::int64_t bytes, int selectedCount) {
    title_->setText(qtText(systemCardTitle(bytes)));
    subtitle_->setText(qtText(systemCardSubtitle(bytes)));
    const JunkCardButtons buttons = systemCardButtons(bytes, selectedCount);
    offerCheck(check_, buttons.checkEnabled);
    clean_->setPresent(buttons.showsClean, cleanButtonSpring());
}

JunkWideCard::JunkWideCard(JunkCleanupManagerCategory category, std::function<void()> onCheck,
                           std::function<void()> onClean, QWidget* parent)
    : JunkCleanupGlassCard(parent), category_(category) {
    setObjectName(QStringLiteral("junkWideCard"));
    // The badge sits 24 inside the top-trailing corner, behind the text.
    auto* badge = new JunkGlyphBadge(std::string(categoryGlyphName(category)),
                                     hexColor(categoryAccentHex(category)), this);
    auto* back = new QVBoxLayout();
    back->setContentsMargins(24, 24, 24, 24);
    back->addWidget(badge, 0, Qt::AlignTop | Qt::AlignRight);
    back->addStretch(1);

    auto* column = new QVBoxLayout();
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    title_ = cardTitle(22, this);
    // The title wraps before the badge rather than running under it.
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(0);
    titleRow->addWidget(title_, 1);
    // The width is read once, before any layout has run, so the badge must have its final width
    // from construction. A badge 48 wide, for example, would reserve 60 beside the title.
    titleRow->addSpacing(badge->width() + 12);
    column->addLayout(titleRow);
    subtitle_ = cardSubtitle(this);
    subtitle_->setMaximumWidth(540);
    column->addWidget(subtitle_);
    column->addStretch(1);
    // onCheck is copied here, not moved, because the next line may still need it as the action of
    // Clean.
    check_ = makeCheckButton(onCheck, this);
    clean_ = makeCleanButton(onClean ? std::move(onClean) : onCheck, this);
    column->addLayout(buttonRow({check_, clean_}));

    // Both layouts go into the same grid cell, which makes them overlap and share the full size of
    // the card. The grid has no margins because each layer brings its own 24.
    auto* layers = new QGridLayout(this);
    layers->setContentsMargins(0, 0, 0, 0);
    layers->addLayout(back, 0, 0);
    layers->addLayout(column, 0, 0);
    // Puts the badge under its sibling widgets whatever order they were created in, so the text
    // and the buttons stay on top.
    badge->lower();
    setValues(0, 0, false);
}

// The item count and the Trash share reach only the subtitle. Whether Clean may show is judged
// from the bytes and from the flag, which the caller works out from the selection.
void JunkWideCard::setValues(std::int64_t bytes, int itemCount, bool cleanEnabled,
                             JunkTrashShare selectedTrash) {
    title_->setText(qtText(wideCardTitle(category_, bytes)));
    subtitle_->setText(qtText(wideCardSubtitle(category_, bytes, itemCount, selectedTrash)));
    const JunkCardButtons buttons = wideCardButtons(bytes, cleanEnabled);
    offerCheck(check_, buttons.checkEnabled);
    clean_->setPresent(buttons.showsClean, cleanButtonSpring());
}

JunkSmallCard::JunkSmallCard(JunkCleanupManagerCategory category, std::function<void()> onCheck,
                             QWidget* parent)
    : JunkCleanupGlassCard(parent), category_(category) {
    setObjectName(QStringLiteral("junkSmallCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);
    auto* top = new QHBoxLayout();
    top->setSpacing(8);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(8);
    title_ = cardTitle(20, this);
    texts->addWidget(title_);
    subtitle_ = shell::ui::makeLabel({}, 14, FontWeight::medium, white(0.64), this);
    subtitle_->setWordWrap(true);
    texts->addWidget(subtitle_);
    top->addLayout(texts, 1);
    top->addWidget(new JunkGlyphBadge(std::string(categoryGlyphName(category)),
                                      hexColor(categoryAccentHex(category)), this),
                   0, Qt::AlignTop);
    column->addLayout(top);
    column->addStretch(1);
    check_ = makeCheckButton(std::move(onCheck), this);
    column->addLayout(buttonRow({check_}));
    // As in the other cards, the first fill waits until the labels and the button exist.
    setValues(0, 0);
}

// The title and the Check button follow the bytes while the subtitle follows the item count, so
// the two arguments should describe the same moment or the card contradicts itself.
void JunkSmallCard::setValues(std::int64_t bytes, int itemCount) {
    title_->setText(qtText(smallCardTitle(category_, bytes)));
    subtitle_->setText(qtText(smallCardSubtitle(category_, itemCount)));
    offerCheck(check_, smallCardButtons(bytes).checkEnabled);
}

}  // namespace brivane::junk::ui
