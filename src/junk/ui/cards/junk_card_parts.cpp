/*
 * Builds the contents of the junk modal cards and animates the frame that holds them. The free
 * functions assemble small widgets and layouts under the parent they are given, and the larger
 * pieces are made from the smaller ones. The backdrop wraps a finished card in a frame and drives
 * a graphics effect from an animated presence between 0 and 1. It starts hidden, has to be told to
 * enter, and on leaving takes itself off its host and deletes itself once the presence is back at
 * 0.
 */
#include "junk/ui/cards/junk_card_parts.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <algorithm>

#include "app/kit/animated_value.h"
#include "app/kit/disk_text.h"
#include "app/kit/kit_color.h"
#include "app/kit/modal_card_frame.h"
#include "app/kit/overlay_host.h"
#include "app/kit/paragraph_label.h"
#include "app/kit/scroll_bars.h"
#include "app/kit/spinner.h"
#include "app/shell/ui/shell_widgets.h"
#include "junk/ui/junk_shared_widgets.h"
#include "junk/ui/junk_visual_kit.h"

namespace brivane::junk::ui {

using kit::hexColor;
using kit::qtText;
using kit::white;

namespace card {

Badge::Badge(std::string symbol, QColor symbolColor, QColor tint, double symbolSize,
             QWidget* parent)
    : QWidget(parent), tint_(tint) {
    setFixedSize(54, 54);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new JunkSymbolView(std::move(symbol), symbolSize, symbolColor, 0, this), 0,
                      Qt::AlignCenter);
}

Badge::Badge(const JunkCardBadge& badge, double symbolSize, QWidget* parent)
    : Badge(std::string(badge.symbol), hexColor(badge.symbolColorHex), hexColor(badge.tintHex),
            symbolSize, parent) {}

void Badge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Works on a copy, since the alpha set next replaces the tint's own.
    QColor fill = tint_;
    fill.setAlphaF(0.18f);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 14, 14);
    painter.fillPath(path, fill);
}

ProgressBar::ProgressBar(double fraction, QWidget* parent) : QWidget(parent), fraction_(fraction) {
    setFixedHeight(6);
    // The fraction is exposed as text with three decimals, so 0.5 reads as 0.500.
    setAccessibleName(QString::number(fraction_, 'f', 3));
}

void ProgressBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(white(0.1));
    painter.drawRoundedRect(track, 3, 3);
    // The fill is a share of the track's width: at 0.25 a track 300 wide gets 75. At zero it is
    // skipped and the bare track shows.
    if (fraction_ > 0) {
        painter.setBrush(hexColor("B7FF8A"));
        painter.drawRoundedRect(QRectF(0, 0, track.width() * fraction_, track.height()), 3, 3);
    }
}

DetailPanel::DetailPanel(const std::string& name, const std::string& message, double fill,
                         double nameOpacity, bool shield, QWidget* parent)
    : QWidget(parent), fill_(fill) {
    setObjectName(QStringLiteral("junkCardDetailPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);
    auto* nameRow = new QHBoxLayout();
    nameRow->setSpacing(6);
    if (shield)
        nameRow->addWidget(new JunkSymbolView("shield.lefthalf.filled", 11, white(0.5), 0, this));
    // The stretch of 1 gives the name the width left beside the shield, and cutting in the middle
    // keeps both ends of a long name readable.
    nameRow->addWidget(
        new JunkFittingLabel(kit::nameText(name), kit::systemFont(12, FontWeight::bold),
                             white(nameOpacity), 1.0, this, Qt::ElideMiddle),
        1);
    column->addLayout(nameRow);
    auto* text = paragraph(message, 12, 0.56, 0, this);
    column->addWidget(text);
    // At most three lines.
    text->setMaximumHeight(QFontMetrics(kit::systemFont(12, FontWeight::medium)).lineSpacing() * 3);
}

void DetailPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(path, white(fill_));
}

QLabel* label(const std::string& text, double size, FontWeight weight, QColor color,
              QWidget* parent, FontDesign design) {
    return shell::ui::makeLabel(qtText(text), size, weight, color, parent, design);
}

kit::ParagraphLabel* paragraph(const std::string& text, double size, double opacity, double spacing,
                               QWidget* parent) {
    return new kit::ParagraphLabel(qtText(text), kit::systemFont(size, FontWeight::medium),
                                   white(opacity), spacing, parent);
}

QBoxLayout* column(QWidget* card, int spacing, int padding) {
    // The layout installs itself on the card, and a widget holds one layout at a time, so the card
    // must not have one yet.
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(spacing);
    return layout;
}

QWidget* header(QWidget* badge, const std::string& title, const std::string& text, QWidget* parent,
                Qt::Alignment badgeAlignment) {
    auto* header = new QWidget(parent);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    // The header takes over the badge, whatever parent it was created with, and deletes it along
    // with itself.
    badge->setParent(header);
    row->addWidget(badge, 0, badgeAlignment);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(6);
    titles->addWidget(label(title, 20, FontWeight::bold, white(1), header));
    titles->addWidget(paragraph(text, 13, 0.68, 3, header));
    row->addLayout(titles, 1);
    return header;
}

QWidget* largeSpinner(QWidget* parent) {
    auto* spinner = new kit::Spinner(parent);
    spinner->setFixedSize(32, 32);
    return spinner;
}

QWidget* cappedScroll(QWidget* content, int maximum, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The content follows the viewport's width, so wrapping text reflows; this matters because the
    // horizontal bar is switched off.
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    kit::useDarkScrollBars(scroll);
    // The scroll area takes ownership of the content here.
    scroll->setWidget(content);
    content->setAutoFillBackground(false);  // setWidget turns it on
    // Measured once, at this point, so the content must be filled before the call. With a maximum
    // of 240, content 180 high gives 180, and content 500 high gives 240 and scrolls.
    scroll->setFixedHeight(std::min(content->sizeHint().height(), maximum));
    return scroll;
}

QWidget* spinnerHeader(const std::string& title, const QString& activeName, QWidget* parent) {
    auto* header = new QWidget(parent);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(largeSpinner(header), 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(5);
    titles->addWidget(label(title, 20, FontWeight::bold, white(1), header));
    titles->addWidget(new JunkFittingLabel(activeName, kit::systemFont(13, FontWeight::medium),
                                           white(0.66), 1.0, header, Qt::ElideMiddle));
    row->addLayout(titles, 1);
    return header;
}

void fillProgress(QWidget* card, const std::string& title, const QString& activeName,
                  double fraction, const std::string& detail) {
    // Installs the card's layout, so call this once on a card that is still empty.
    QBoxLayout* layout = column(card, 18, 24);
    layout->addWidget(spinnerHeader(title, activeName, card));
    layout->addWidget(new ProgressBar(fraction, card));
    layout->addWidget(paragraph(detail, 12, 0.58, 0, card));
}

QWidget* figureRow(const std::vector<JunkCardFigure>& figures, QWidget* parent) {
    auto* tiles = new QWidget(parent);
    auto* row = new QHBoxLayout(tiles);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    for (const auto& figure : figures)
        row->addWidget(new JunkRemovalMetric(qtText(figure.title), qtText(figure.value), tiles), 1);
    return tiles;
}

// Each of the three widgets may be null. The spacer is added regardless, so a lone action still
// sits at the trailing edge. The row has no parent yet: the caller must add it to a layout, which
// then places the buttons in its widget.
QHBoxLayout* buttonRow(JunkButton* dismiss, JunkButton* action, QWidget* middle) {
    auto* row = new QHBoxLayout();
    row->setSpacing(10);
    if (dismiss != nullptr)
        row->addWidget(dismiss);
    row->addStretch(1);
    if (middle != nullptr)
        row->addWidget(middle);
    if (action != nullptr)
        row->addWidget(action);
    return row;
}

QWidget* metricRow(const JunkCardFigure& figure, QWidget* parent) {
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(label(figure.title, 13, FontWeight::medium, white(0.7), line));
    row->addStretch(1);
    row->addWidget(
        label(figure.value, 13, FontWeight::semibold, white(0.95), line, FontDesign::rounded));
    return line;
}

void ScaleFadeEffect::setPresence(double presence) {
    // Keeps the scale between 0.98 and 1 and the opacity valid; a presence of 0.5 gives a scale of
    // 0.99.
    presence_ = std::clamp(presence, 0.0, 1.0);
    update();
}

void ScaleFadeEffect::draw(QPainter* painter) {
    // A card in place is drawn directly, without the detour through a pixmap and its smoothing.
    if (presence_ >= 1) {
        drawSource(painter);
        return;
    }
    if (presence_ <= 0)
        return;
    QPoint offset;
    // The picture is taken in device coordinates, so it already contains the painter's transform.
    // That is why the transform is reset before drawing; otherwise it would apply twice.
    const QPixmap picture = sourcePixmap(Qt::DeviceCoordinates, &offset);
    const QTransform saved = painter->worldTransform();
    painter->setWorldTransform(QTransform());
    // Uses the size in device-independent units: at a pixel ratio of 2 a picture 800 pixels wide
    // counts as 400, which keeps the centre right on dense screens.
    const QPointF centre = QRectF(offset, picture.deviceIndependentSize()).center();
    // Moving to the centre, scaling and moving back leaves the centre where it is. With the centre
    // at 200 and a scale of 0.98, a left edge at 0 lands at 4.
    painter->translate(centre);
    painter->scale(scale(), scale());
    painter->translate(-centre);
    painter->setOpacity(presence_);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawPixmap(offset, picture);
    // The caller's painter gets its transform back, since it was replaced above.
    painter->setWorldTransform(saved);
}

}  // namespace card

namespace {

// The frame's shadow reaches 30 beyond its edge and 18 lower.
constexpr int kShadowRoom = 48;

// Quick enough not to delay the card, long enough to see it settle.
Animation cardMotion() {
    return Animation::easeInOut(0.22);
}

}  // namespace

JunkModalBackdrop::JunkModalBackdrop(QWidget* content)
    : content_(content),
      effect_(new card::ScaleFadeEffect(this)),
      presence_(new kit::AnimatedValue(this, 0)) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Room for the card's shadow, which it casts on this frame: inside the effect, it
    // fades with the card.
    auto* layout = new QVBoxLayout(this);
    // The shadow's reach of 30 plus its drop of 18 makes 48 at the bottom edge. The same margin on
    // the other sides keeps the card centred in the backdrop.
    layout->setContentsMargins(kShadowRoom, kShadowRoom, kShadowRoom, kShadowRoom);
    auto* frame = junkModalCard(content);
    frame->setParent(this);
    layout->addWidget(frame);
    // The effect's own default is fully present, so it is set to hidden here to match the animated
    // value's start at 0.
    effect_->setPresence(0);
    // The backdrop now owns the effect, which covers its children too, so the card and its shadow
    // move as one picture.
    setGraphicsEffect(effect_);
    connect(presence_, &kit::AnimatedValue::changed, this, [this] {
        effect_->setPresence(presence_->value());
        // The leaving flag keeps a value of 0 at the start of the entrance from removing the card.
        // The host pointer clears itself if the host is destroyed during the fade. Deletion is
        // deferred because this runs inside a signal from the backdrop's own child.
        if (leaving_ && presence_->value() <= 0) {
            if (host_ != nullptr)
                host_->dismiss(this);
            deleteLater();
        }
    });
}

double JunkModalBackdrop::presence() const {
    return presence_->value();
}

double JunkModalBackdrop::scale() const {
    return effect_->scale();
}

void JunkModalBackdrop::enter() {
    presence_->animateTo(1, cardMotion());
}

void JunkModalBackdrop::leave(kit::OverlayHost* host) {
    // A second call is ignored, so the first host stays the one the card is taken from.
    if (leaving_)
        return;
    leaving_ = true;
    host_ = host;
    // Disabling the backdrop disables its children as well, so the card's buttons cannot be
    // pressed again during the fade.
    setEnabled(false);
    // Without a host, or while not visible, there is no fade to show, so the card goes at once.
    // Deletion is still deferred, which lets a button on the card call this from its own click
    // handler.
    if (host == nullptr || !isVisible()) {
        if (host != nullptr)
            host->dismiss(this);
        deleteLater();
        return;
    }
    // The handler connected in the constructor finishes the removal when the value reaches 0.
    presence_->animateTo(0, cardMotion());
}

// Draws nothing of its own, so whatever lies behind shows through around the card.
void JunkModalBackdrop::paintEvent(QPaintEvent*) {}

}  // namespace brivane::junk::ui
