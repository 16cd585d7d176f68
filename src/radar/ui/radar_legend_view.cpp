/*
 * Paints a card that explains the radar's colours and dot sizes: a title, a row of coloured
 * swatches, then a row of grey dots. The size hint and the painting read the same fonts, gaps and
 * entry tables, so a change to one of those moves both together. The swatch diameter of 8 and the
 * dot row's height of 14 are plain numbers written in both places and have to be changed in both.
 * Labels are looked up again at each measuring and painting, so neither step keeps text from the
 * other.
 */
#include "radar/ui/radar_legend_view.h"

#include <QFontMetricsF>
#include <QPainter>
#include <array>

#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/painting.h"
#include "platform/text/localization.h"
#include "radar/ui/radar_palette.h"

namespace brivane::radar::ui {

namespace {

using platform::L;

// Space between the card's edge and its content; `sizeHint` adds it twice per direction, painting
// starts from it.
constexpr double kPadX = 14;
constexpr double kPadY = 10;
constexpr double kRowGap = 8;
// The wider gap parts one entry from the next, the narrower `kItemGap` parts a mark from its own
// label.
constexpr double kEntryGap = 14;
constexpr double kItemGap = 6;

QFont legendTitleFont() {
    QFont font = kit::systemFont(10, FontWeight::bold, FontDesign::rounded);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    return font;
}
QFont swatchFont() {
    return kit::systemFont(11, FontWeight::medium);
}
QFont dotFont() {
    return kit::systemFont(10, FontWeight::medium);
}

struct Swatch {
    QColor color;
    QString label;
};
struct Dot {
    double diameter;
    QString label;
};

// The colours come from the functions the node painting uses, so the legend follows a change of
// palette by itself.
std::array<Swatch, 3> swatches() {
    return {{{qColor(appNodeColor()), kit::qtText(L("residual.resource_kind.binary.name", "App"))},
             {qColor(recommendationColor(RadarRecommendation::clean)),
              kit::qtText(L("residual.recommendation.clean", "Recommended Cleanup"))},
             {qColor(recommendationColor(RadarRecommendation::review)),
              kit::qtText(L("residual.recommendation.review", "Needs Review"))}}};
}

// Sizes are for comparison on the card, not taken from the nodes; the largest, 14, must fit the
// row height used by `sizeHint` and `paintEvent`.
std::array<Dot, 3> dots() {
    return {{{5, kit::qtText(L("residual.legend.file_leaf", "File Leaves"))},
             {9, kit::qtText(L("residual.legend.related_resource", "Related Resources"))},
             {14, kit::qtText(L("residual.legend.category", "Categories"))}}};
}

// Each entry adds a gap after itself, and the last one is taken off again. With labels 50, 60 and
// 40 wide: 3 * (8 + 6 + 14) + 150 - 14 = 220.
double swatchRowWidth() {
    double width = 0;
    for (const Swatch& s : swatches())
        width += 8 + kItemGap + QFontMetricsF(swatchFont()).horizontalAdvance(s.label) + kEntryGap;
    return width - kEntryGap;
}

// As for the swatches, but the mark's width differs per entry: the dots add 5 + 9 + 14 = 28, the
// gaps 3 * 20 - 14 = 46, so the row is 74 plus its labels.
double dotRowWidth() {
    double width = 0;
    for (const Dot& d : dots())
        width +=
            d.diameter + kItemGap + QFontMetricsF(dotFont()).horizontalAdvance(d.label) + kEntryGap;
    return width - kEntryGap;
}

}  // namespace

RadarLegendView::RadarLegendView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("radarLegend"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Clicks and drags over the card go to what lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString RadarLegendView::title() {
    return kit::qtText(L("residual.legend.title", "Particle Types")).toUpper();
}

QSize RadarLegendView::sizeHint() const {
    const double width = std::max({QFontMetricsF(legendTitleFont()).horizontalAdvance(title()),
                                   swatchRowWidth(), dotRowWidth()});
    // Title, swatch row and dot row with two gaps between them, in the order `paintEvent` steps
    // `y` through them.
    const double height = QFontMetricsF(legendTitleFont()).height() + kRowGap +
                          QFontMetricsF(swatchFont()).height() + kRowGap + 14;
    // Rounded up, since cutting off a fraction could clip the widest row.
    return QSize(static_cast<int>(std::ceil(width + 2 * kPadX)),
                 static_cast<int>(std::ceil(height + 2 * kPadY)));
}

void RadarLegendView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a unit in on each side, so a line one unit wide centred on this edge stays within the
    // widget.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.fillPath(kit::continuousRoundedRect(card, 14), QColor(0, 0, 0, 89));
    kit::strokeContinuousOutline(painter, card, 14, kit::white(0.08));

    double y = kPadY;
    const QFontMetricsF titleMetrics(legendTitleFont());
    painter.setFont(legendTitleFont());
    painter.setPen(qColor(radarSystemPink(), 0.85));
    painter.drawText(QRectF(kPadX, y, width(), titleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, title());
    y += titleMetrics.height() + kRowGap;

    const double rowHeight = QFontMetricsF(swatchFont()).height();
    double x = kPadX;
    for (const Swatch& swatch : swatches()) {
        // Centred in the row by its radius of 4: in a row 15 high the circle runs from 3.5 to
        // 11.5.
        const QRectF dot(x, y + rowHeight / 2 - 4, 8, 8);
        QPainterPath shape;
        shape.addEllipse(dot);
        QColor glow = swatch.color;
        glow.setAlphaF(0.6);
        kit::paintShadow(painter, shape, glow, 3, QPointF());
        painter.fillPath(shape, swatch.color);
        painter.setFont(swatchFont());
        painter.setPen(kit::white(0.85));
        const double w = QFontMetricsF(swatchFont()).horizontalAdvance(swatch.label);
        // The box is 2 wider than the measured text, so rounding does not clip the last letter;
        // the step to the next entry leaves these 2 out, to agree with `swatchRowWidth`.
        painter.drawText(QRectF(x + 8 + kItemGap, y, w + 2, rowHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, swatch.label);
        x += 8 + kItemGap + w + kEntryGap;
    }
    y += rowHeight + kRowGap;

    x = kPadX;
    for (const Dot& dot : dots()) {
        // The previous entry's text left a pen set, which would outline this dot.
        painter.setPen(Qt::NoPen);
        painter.setBrush(kit::white(0.5));
        // 7 is the middle of the 14 high row: the dot of 5 starts at 4.5, the dot of 14 at 0.
        painter.drawEllipse(QRectF(x, y + 7 - dot.diameter / 2, dot.diameter, dot.diameter));
        painter.setFont(dotFont());
        painter.setPen(kit::white(0.65));
        const double w = QFontMetricsF(dotFont()).horizontalAdvance(dot.label);
        painter.drawText(QRectF(x + dot.diameter + kItemGap, y, w + 2, 14),
                         Qt::AlignLeft | Qt::AlignVCenter, dot.label);
        x += dot.diameter + kItemGap + w + kEntryGap;
    }
}

}  // namespace brivane::radar::ui
