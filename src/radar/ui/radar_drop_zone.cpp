/*
 * Paints the page that invites a drop and turns the drop into one call on the view model. Drag
 * events only flip the targeted flag, which picks the title and starts two animated values, the
 * emblem's scale and the outline's opacity. Each change of those values asks for a repaint, and so
 * does the shared frame clock, subscribed to only between show and hide. paintEvent keeps no
 * layout: it measures the texts and places everything from top to bottom each time. A drop clears
 * the flag, gathers the local paths and calls the view model last.
 */
#include "radar/ui/radar_drop_zone.h"

#include <QDragEnterEvent>
#include <QFontMetricsF>
#include <QMimeData>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>

#include "app/kit/animated_value.h"
#include "app/kit/frame_clock.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/painting.h"
#include "app/kit/symbols.h"
#include "platform/text/localization.h"
#include "radar/particle_canvas_math.h"
#include "radar/residual_radar_view_model.h"
#include "radar/ui/radar_canvas_animations.h"
#include "radar/ui/radar_palette.h"

namespace brivane::radar::ui {

namespace {

using platform::L;

constexpr double kEmblemWidth = 400;
constexpr double kEmblemHeight = 340;
// The gap above and below the emblem and, with 4 more, between the subtitle and the tags.
constexpr double kSpacing = 26;
// What the tags and texts lie on over the page's glow.
constexpr const char* kDeepTeal = "0B3B44";

QFont titleFont() {
    return kit::systemFont(38, FontWeight::medium);
}
QFont subtitleFont() {
    return kit::systemFont(15, FontWeight::medium);
}
QFont tagFont() {
    return kit::systemFont(11, FontWeight::medium);
}

QString subtitleText() {
    // The newline decides where the subtitle breaks. Lines are not wrapped when drawn, so a
    // translation has to bring its own breaks.
    return kit::qtText(L("residual.idle.subtitle",
                         "Brivane will analyze every file related to this app\nand render "
                         "cleanable, keep, and review-needed residuals as a particle cloud."));
}

struct Tag {
    const char* symbol;
    QString text;
};

std::array<Tag, 3> tags() {
    return {{{"tray.full", kit::qtText(L("residual.idle.tag.cache_log_temp",
                                         "Caches \u00b7 Logs \u00b7 Temporary Files"))},
             {"person.crop.circle",
              kit::qtText(L("residual.idle.tag.login_launch", "Login Items \u00b7 Launch Agents"))},
             {"shippingbox", kit::qtText(L("residual.idle.tag.container_preferences",
                                           "Sandbox Containers \u00b7 Preferences"))}}};
}

double tagWidth(const Tag& tag) {
    // Padding, symbol, gap, text, padding: 42 plus the text. paintEvent relies on the same parts
    // when it puts the symbol at 12 and the text at 30.
    return 12 + 12 + 6 + QFontMetricsF(tagFont()).horizontalAdvance(tag.text) + 12;
}

QStringList subtitleLines() {
    return subtitleText().split(QLatin1Char('\n'));
}

// The subtitle's lines as given (it breaks where the text says), each centred, 5 apart.
double paintSubtitle(QPainter* painter, const QRectF& area) {
    const QStringList lines = subtitleLines();
    const QFontMetricsF metrics(subtitleFont());
    double y = area.top();
    for (int i = 0; i < lines.size(); ++i) {
        // Without a painter the lines are only measured, so paintEvent can learn the height before
        // it places anything.
        if (painter != nullptr) {
            painter->drawText(QRectF(area.left(), y, area.width(), metrics.height()),
                              Qt::AlignHCenter | Qt::AlignTop, lines[i]);
        }
        y += metrics.height() + (i + 1 < lines.size() ? 5 : 0);
    }
    return y - area.top();
}

// The tags' deep teal, soft at its edges and full behind `texts`: the radar's own floor,
// where the kit's grey one would stand out of the page's teal.
void paintTextsFloor(QPainter& painter, const QRectF& texts) {
    constexpr double kSoftness = 28;
    // Grown by 28 at the sides and 14 above and below, so that the soft edge falls around the
    // texts rather than across them.
    const QRectF area = texts.adjusted(-kSoftness, -kSoftness / 2, kSoftness, kSoftness / 2);
    kit::paintShadow(painter, kit::continuousRoundedRect(area, kSoftness),
                     kit::hexColor(kDeepTeal, 0.9), kSoftness, QPointF());
}

// The widest the title and subtitle run, within the texts' padded width.
double textsWidth(const QString& title, double available) {
    double widest = QFontMetricsF(titleFont()).horizontalAdvance(title);
    const QFontMetricsF metrics(subtitleFont());
    for (const QString& line : subtitleLines())
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // On a narrow page the floor stops at the width the texts are given, even if a line measures
    // more.
    return std::min(widest, available);
}

void paintRing(QPainter& painter, QPointF centre, int ring, double t) {
    // Time moves only the size; the opacity and the gradient's colours are fixed for a ring.
    const double diameter = pulseRingDiameter(ring) * pulseRingScale(ring, t);
    const QRectF box(centre.x() - diameter / 2, centre.y() - diameter / 2, diameter, diameter);
    painter.setOpacity(pulseRingOpacity(ring));
    QPen pen(QBrush(kit::diagonalGradient(
                 box, {{0, qColor(radarTeal(), 0.55)}, {1, qColor(radarCyan(), 0)}})),
             1.2);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(box);
    // Put back for whatever is painted next, or the emblem would take on the last ring's opacity.
    painter.setOpacity(1);
}

}  // namespace

RadarDropZoneView::RadarDropZoneView(std::shared_ptr<ResidualRadarViewModel> model, QWidget* parent)
    : QWidget(parent),
      model_(std::move(model)),
      emblemScale_(new kit::AnimatedValue(this, 1)),
      outline_(new kit::AnimatedValue(this, 0)) {
    setObjectName(QStringLiteral("radarDropZone"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAcceptDrops(true);
    for (auto* value : {emblemScale_, outline_})
        connect(value, &kit::AnimatedValue::changed, this, qOverload<>(&QWidget::update));
}

RadarDropZoneView::~RadarDropZoneView() {
    // The clock's callback holds a bare pointer to this page, so it must not outlive it. A
    // subscription of 0 means there is none.
    if (subscription_ != 0)
        kit::FrameClock::shared().unsubscribe(subscription_);
}

QString RadarDropZoneView::title() const {
    return targeted_ ? kit::qtText(L("residual.idle.drop_targeted.title", "Release to Analyze"))
                     : kit::qtText(L("residual.idle.title", "Drop an App to Map Residual Files"));
}

double RadarDropZoneView::emblemScale() const {
    return emblemScale_->value();
}

double RadarDropZoneView::outlineOpacity() const {
    return outline_->value();
}

void RadarDropZoneView::setTargeted(bool targeted) {
    // Drop and hide both clear the flag whether or not it was set; returning here keeps them from
    // starting the animations again.
    if (targeted == targeted_)
        return;
    targeted_ = targeted;
    emblemScale_->animateTo(targeted ? 1.1 : 1.0, dropEmblemAnimation());
    outline_->animateTo(targeted ? 1.0 : 0.0, dropOutlineAnimation());
    // The title changes at once, without waiting for the first step of an animation.
    update();
}

void RadarDropZoneView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The rings breathe for as long as the zone shows.
    if (subscription_ == 0)
        subscription_ = kit::FrameClock::shared().subscribe(this, [this](double) { update(); });
}

void RadarDropZoneView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A page hidden in the middle of a drag must not come back still lit up.
    setTargeted(false);
    if (subscription_ != 0) {
        kit::FrameClock::shared().unsubscribe(subscription_);
        subscription_ = 0;
    }
}

void RadarDropZoneView::dragEnterEvent(QDragEnterEvent* event) {
    // Any URL will do here; which ones are local is sorted out at the drop. After an ignored enter
    // Qt sends this widget no moves or drop for that drag, so dragMoveEvent need not check again.
    if (!event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    setTargeted(true);
    event->acceptProposedAction();
}

void RadarDropZoneView::dragMoveEvent(QDragMoveEvent* event) {
    event->acceptProposedAction();
}

void RadarDropZoneView::dragLeaveEvent(QDragLeaveEvent* event) {
    setTargeted(false);
    event->accept();
}

void RadarDropZoneView::dropEvent(QDropEvent* event) {
    // Qt sends no leave event after a drop, so the highlight has to be cleared here.
    setTargeted(false);
    std::vector<platform::FileURL> urls;
    for (const QUrl& url : event->mimeData()->urls()) {
        // Empty for a URL that is not a local file, which is then skipped. If none is local, the
        // view model still gets its call, with an empty list.
        const QString path = url.toLocalFile();
        if (!path.isEmpty())
            urls.emplace_back(path.toStdString());
    }
    event->acceptProposedAction();
    // The view model may swap this page away: nothing of it is touched afterwards.
    const auto model = model_;
    // The local shared pointer keeps the view model alive through this call even if the page, and
    // its own pointer with it, is destroyed meanwhile.
    model->handleDrop(urls);
}

void RadarDropZoneView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetricsF titleMetrics(titleFont());
    const double subtitleHeight = paintSubtitle(nullptr, QRectF(0, 0, width(), 0));
    const double tagHeight = QFontMetricsF(tagFont()).height() + 14;
    const double texts = titleMetrics.height() + 14 + subtitleHeight;
    // Adds up the same steps that y takes further down; a gap changed in one place must change in
    // the other, or the page sits off its balance.
    const double content = kEmblemHeight + kSpacing + texts + kSpacing + 4 + tagHeight;
    const double free = std::max(0.0, height() - content - 2 * kSpacing);
    // The spacers above (at least 30) and below (at least 60) share what is left.
    const double top = std::max(30.0, (free - 30) / 2) + kSpacing;

    // Emblem: the rings behind, the symbol in front.
    const QPointF centre(width() / 2.0, top + kEmblemHeight / 2);
    // Read once, so that the three rings show the same moment.
    const double t = kit::FrameClock::shared().now();
    for (int ring = 0; ring < 3; ++ring)
        paintRing(painter, centre, ring, t);
    painter.save();
    // With the origin at the emblem's centre the symbol's box runs from -80 to 80, and scaling
    // grows it evenly. The rings, painted before this, keep their size.
    painter.translate(centre);
    painter.scale(emblemScale_->value(), emblemScale_->value());
    const QRectF symbolBox(-80, -80, 160, 160);
    const QPainterPath symbol =
        kit::symbolPath("point.3.connected.trianglepath.dotted", 96, symbolBox);
    kit::paintShadow(painter, symbol, qColor(radarTeal(), 0.55), 28, QPointF());
    painter.fillPath(symbol,
                     kit::diagonalGradient(symbol.boundingRect(),
                                           {{0, qColor(radarTeal())}, {1, qColor(radarCyan())}}));
    painter.restore();

    double y = top + kEmblemHeight + kSpacing;
    // The texts lie straight on the page's glow, bright cyan where the subtitle runs and
    // deep teal a little aside: no one colour reads on both, so they lie on a floor.
    const double textsAcross = textsWidth(title(), width() - 80);
    // Goes down before the texts, as one floor for title and subtitle together. Texts 600 wide on
    // a page of 1000 start it at 200, before its soft edge is added.
    paintTextsFloor(painter, QRectF((width() - textsAcross) / 2, y, textsAcross, texts));
    const QRectF textArea(40, y, width() - 80, titleMetrics.height());
    painter.setFont(titleFont());
    painter.setPen(kit::toQColor(primaryTextColor()));
    painter.drawText(textArea, Qt::AlignHCenter | Qt::AlignTop, title());
    y += titleMetrics.height() + 14;
    // paintSubtitle measures with this font but sets neither font nor pen, so both have to be in
    // place before the call.
    painter.setFont(subtitleFont());
    painter.setPen(kit::toQColor(secondaryTextColor()));
    paintSubtitle(&painter, QRectF(40, y, width() - 80, subtitleHeight));
    y += subtitleHeight + kSpacing + 4;

    const auto all = tags();
    // The two gaps of 10 between three tags; another tag needs another 10 here.
    double rowWidth = 20;
    for (const Tag& tag : all)
        rowWidth += tagWidth(tag);
    // Negative when the row is wider than the page: a row of 640 on 600 starts at -20 and runs
    // over equally on both sides.
    double x = (width() - rowWidth) / 2;
    for (const Tag& tag : all) {
        const QRectF capsule(x, y, tagWidth(tag), tagHeight);
        const QPainterPath shape = kit::continuousRoundedRect(capsule, tagHeight / 2);
        // A deep teal under the tag's text: the page's bright cyan glow lies behind the
        // row, and white on it cannot be read.
        painter.fillPath(shape, kit::hexColor(kDeepTeal, 0.8));
        kit::strokeContinuousOutline(painter, capsule, tagHeight / 2, kit::white(0.1));
        kit::paintSymbol(painter, tag.symbol, QRectF(x + 12, y, 12, tagHeight), 12,
                         qColor(radarTeal()));
        painter.setFont(tagFont());
        painter.setPen(kit::white(0.78));
        // Starts after the 12 + 12 + 6 in front of the text, and the 42 also takes off the padding
        // behind it, which leaves the text's measured width.
        painter.drawText(QRectF(x + 30, y, capsule.width() - 42, tagHeight),
                         Qt::AlignVCenter | Qt::AlignLeft, tag.text);
        x += capsule.width() + 10;
    }

    // The dashed outline, 36 points in from every edge, lit while a drag hovers.
    if (outline_->value() > 0.001) {
        QPen dash(qColor(radarTeal(), outline_->value()), 2.5);
        // Flat caps keep the dashes at their length; square or round ones would add 1.25 at each
        // end and narrow the gaps.
        dash.setCapStyle(Qt::FlatCap);
        dash.setJoinStyle(Qt::MiterJoin);
        dash.setMiterLimit(10);
        // Qt counts dashes in pen widths, so dividing by 2.5 gives dashes 10 long with gaps of 8.
        dash.setDashPattern({10 / 2.5, 8 / 2.5});
        painter.setPen(dash);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(kit::continuousRoundedRect(QRectF(rect()).adjusted(36, 36, -36, -36), 28));
    }
}

}  // namespace brivane::radar::ui
