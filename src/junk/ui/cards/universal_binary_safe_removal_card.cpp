/*
 * Builds the card that asks for a backup retention before thinning and keeps its safety lines in
 * step with that choice and with the clock. A click on a tile goes through setRetention, which
 * marks the tiles and has refreshLines rebuild the lines; a 5 second tick calls refreshLines too,
 * which leaves the widgets alone while the first sentence stays the same. The tiles paint
 * themselves and hold their selected flag, while retention_ on the card is what the confirm button
 * hands over. The tiles and the lines' layout must exist before the first setRetention call.
 */
#include "junk/ui/cards/universal_binary_safe_removal_card.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include "app/kit/focus_ring.h"
#include "app/kit/frame_clock.h"
#include "app/kit/kit_color.h"
#include "app/kit/paragraph_label.h"
#include "app/shell/ui/shell_widgets.h"
#include "junk/ui/cards/junk_card_parts.h"
#include "junk/ui/junk_shared_widgets.h"
#include "junk/ui/junk_visual_kit.h"
#include "platform/text/localization.h"

namespace brivane::junk::ui {

using kit::hexColor;
using kit::qtText;
using kit::white;

namespace {

// The text wrapped at `width` into at most `maximum` lines, the last cut with an ellipsis
// when more would follow.
QStringList paragraphLines(const QString& text, const QFont& font, double width, int maximum) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList lines;
    while (true) {
        // createLine gives an invalid line once the whole text is laid out, which ends the loop
        // for text shorter than the limit.
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The last allowed line takes all the remaining text, not just what fits, so elidedText
        // can see whether anything is cut. With a maximum of 2 this happens when one line is
        // already stored. The maximum must be at least 1: at 0 this test never matches and the
        // text wraps without a limit.
        if (static_cast<int>(lines.size()) == maximum - 1) {
            const QString rest = text.mid(line.textStart());
            lines << QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
            break;
        }
        // A wrapped line keeps the space it was broken at, so it is trimmed before it is drawn.
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

// Often enough that a card left open shows the next minute soon after it comes.
constexpr double kPreviewRefreshSeconds = 5;

}  // namespace

UniversalBinaryRetentionTile::UniversalBinaryRetentionTile(UniversalBinaryBackupRetention retention,
                                                           QWidget* parent)
    : QAbstractButton(parent),
      retention_(retention),
      title_(qtText(title(retention))),
      detail_(qtText(retentionDetail(retention))) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // The width hint is ignored so that the row's equal stretch sets the width, not the length of
    // the title.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setAccessibleName(title_);
    setText(title_);
    // 58 of content and 9 above and below.
    setFixedHeight(58 + 18);
}

void UniversalBinaryRetentionTile::setSelected(bool selected) {
    selected_ = selected;
    update();
}

void UniversalBinaryRetentionTile::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    // The ring follows the current size, so it is set again at each resize; 10 is the corner
    // radius paintEvent draws with.
    kit::setFocusRingShape(this, QRectF(rect()), 10);
}

void UniversalBinaryRetentionTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a unit inside the edge, the 1 wide outline stays whole: on a tile 200 wide it runs at
    // 0.5 and 199.5 and covers 0 to 200.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(bounds, 10, 10);
    painter.fillPath(shape, selected_ ? hexColor("B7FF8A") : white(0.08));
    painter.strokePath(shape, QPen(selected_ ? hexColor("DFFFCB") : white(0.12), 1));

    const QRectF content = QRectF(rect()).adjusted(12, 9, -12, -9);
    const QFont titleFont = kit::systemFont(13, FontWeight::bold);
    const QFontMetricsF titleMetrics(titleFont);
    painter.setFont(titleFont);
    painter.setPen(selected_ ? hexColor("063615") : white(0.9));
    painter.drawText(QPointF(content.left(), content.top() + titleMetrics.ascent()),
                     titleMetrics.elidedText(title_, Qt::ElideRight, content.width()));

    QColor detailColor = hexColor("063615");
    detailColor.setAlphaF(0.76f);
    painter.setPen(selected_ ? detailColor : white(0.5));
    const QFont detailFont = kit::systemFont(10, FontWeight::medium);
    painter.setFont(detailFont);
    const QFontMetricsF metrics(detailFont);
    // Drawing at a point places the baseline, so y tracks the top of a line and the ascent is
    // added when it is drawn.
    double y = content.top() + titleMetrics.height() + 3;
    const auto lines = paragraphLines(detail_, detailFont, content.width(), 2);
    for (const QString& line : lines) {
        painter.drawText(QPointF(content.left(), y + metrics.ascent()), line);
        y += metrics.lineSpacing();
    }
}

UniversalBinarySafeRemovalCard::UniversalBinarySafeRemovalCard(
    const std::vector<UniversalBinaryRemovalTarget>& targets, Clock now,
    std::function<void()> onCancel, std::function<void(UniversalBinaryBackupRetention)> onConfirm,
    QWidget* parent, platform::DateFormatSettings dateSettings)
    : JunkCardContent(620, parent), now_(std::move(now)), dateSettings_(std::move(dateSettings)) {
    setObjectName(QStringLiteral("universalBinarySafeRemovalCard"));
    QBoxLayout* column = card::column(this, 18, 24);
    column->addWidget(card::header(
        new card::Badge("checkmark.shield.fill", hexColor("B7FF8A"), hexColor("5DD2FF"), 26),
        safeRemovalTitle(), safeRemovalDescription(), this));
    column->addWidget(card::figureRow(safeRemovalFigures(targets), this));
    lines_ = new QWidget(this);
    linesLayout_ = new QVBoxLayout(lines_);
    linesLayout_->setContentsMargins(0, 0, 0, 0);
    linesLayout_->setSpacing(10);
    column->addWidget(lines_);

    auto* retention = new QVBoxLayout();
    retention->setSpacing(10);
    retention->addWidget(
        card::label(safeRemovalRetentionHeading(), 12, FontWeight::bold, white(0.76), this));
    auto* tiles = new QHBoxLayout();
    tiles->setSpacing(8);
    const auto& options = allUniversalBinaryBackupRetentions();
    // Bounded by both lists; with fewer options than slots the remaining tiles_ stay null, which
    // is why later loops test for it.
    for (std::size_t i = 0; i < tiles_.size() && i < options.size(); ++i) {
        auto* tile = new UniversalBinaryRetentionTile(options[i], this);
        connect(tile, &QAbstractButton::clicked, this,
                [this, option = options[i]] { setRetention(option); });
        tiles->addWidget(tile, 1);
        tiles_[i] = tile;
    }
    retention->addLayout(tiles);
    column->addLayout(retention);

    dismiss_ = new JunkButton(qtText(platform::L("common.cancel", "Cancel")),
                              JunkSecondaryButtonStyle{}, this);
    action_ = new JunkButton(qtText(safeRemovalStartTitle()), JunkPrimaryButtonStyle{}, this);
    column->addLayout(card::buttonRow(dismiss_, action_));
    connect(dismiss_, &QAbstractButton::clicked, this, [onCancel] { onCancel(); });
    // retention_ is read at the click, so the confirm action gets the tile chosen last and not the
    // one set at construction.
    connect(action_, &QAbstractButton::clicked, this, [this, onConfirm] { onConfirm(retention_); });
    // Both entries cancel, so neither can start the thinning; onConfirm is reached through the
    // clicked signal of action_ alone.
    actions_ = {onCancel, onCancel};
    // Goes through the setter, even though the value is already the default, to mark its tile and
    // build the first lines.
    setRetention(retention_);
    kit::FrameClock::shared().subscribe(
        this, [this](double) { refreshLines(); }, kPreviewRefreshSeconds);
}

void UniversalBinarySafeRemovalCard::setRetention(UniversalBinaryBackupRetention retention) {
    retention_ = retention;
    for (auto* tile : tiles_) {
        if (tile != nullptr)
            tile->setSelected(tile->retention() == retention);
    }
    // refreshLines compares just the first line. With the stored sentence emptied, a first line
    // that has text counts as changed, so the lines after it are rebuilt for the new retention as
    // well.
    sentence_.clear();
    refreshLines();
}

UniversalBinaryRetentionTile* UniversalBinarySafeRemovalCard::tile(
    UniversalBinaryBackupRetention retention) const {
    for (auto* tile : tiles_) {
        if (tile != nullptr && tile->retention() == retention)
            return tile;
    }
    return nullptr;
}

QString UniversalBinarySafeRemovalCard::retentionSentence() const {
    return sentence_;
}

void UniversalBinarySafeRemovalCard::refreshLines() {
    const JunkWallTime now = now_ ? now_() : std::chrono::system_clock::now();
    const auto lines = safeRemovalSafetyLines(retention_, now, dateSettings_);
    const QString sentence = lines.empty() ? QString() : qtText(lines.front().text);
    // The count lets the first call through even when the sentence is empty, as there is nothing
    // in the layout yet.
    if (sentence == sentence_ && linesLayout_->count() > 0)
        return;
    sentence_ = sentence;
    // takeAt hands over the layout item but leaves its widget a child of lines_, so both are
    // deleted, the widget first because the item is what leads to it.
    while (QLayoutItem* item = linesLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto& line : lines)
        linesLayout_->addWidget(
            new UniversalBinarySafetyLine(std::string(line.symbol), qtText(line.text), lines_));
}

}  // namespace brivane::junk::ui
