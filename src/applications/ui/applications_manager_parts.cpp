/*
 * Draws and sizes the small visual pieces shared by the manager's sidebars and panes: tiles,
 * badges, buttons, an empty-state view, wrapped status text and a few plain container helpers. The
 * widgets keep what their setters hand them and read it back when painting, so a change reaches
 * the screen through the repaint a setter asks for. Sizes are measured with the same fonts and
 * paddings that the painting uses, and the two have to be changed together. In the status text,
 * one wrapping routine feeds the height, the cut test and the drawing, which keeps them in
 * agreement about where lines break.
 */
#include "applications/ui/applications_manager_parts.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "app/kit/hover_state.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/painting.h"
#include "app/kit/scroll_bars.h"
#include "app/kit/symbols.h"

namespace brivane::apps_ui {

using kit::white;

// A tint without a hex value means white at the tint's opacity; otherwise the opacity goes with
// the given colour.
QColor screenColor(const ScreenTint& tint) {
    return tint.hex.empty() ? white(tint.opacity) : kit::hexColor(tint.hex, tint.opacity);
}

// The gradient runs corner to corner, from top left to bottom right. The symbol gets the box less
// 8 on each side, so a 36 point tile leaves a 20 point square around a symbol of size 16. The
// painter's state is saved and restored, so callers can go on drawing with their own pen and
// hints.
void paintSymbolTile(QPainter& painter, const QRectF& box, QColor from, QColor to,
                     std::string_view symbol) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillPath(kit::continuousRoundedRect(box, 8), gradient);
    kit::paintSymbol(painter, symbol, box.adjusted(8, 8, -8, -8), 16, Qt::white);
    painter.restore();
}

namespace {

QFont badgeFont() {
    return kit::systemFont(10, FontWeight::bold);
}

// Multiplies the alpha the colour already has instead of replacing it: a tint at 0.5 scaled by
// 0.16 ends at 0.08. A faint tint therefore gets an equally fainter fill and border.
QColor scaled(QColor colour, double factor) {
    colour.setAlphaF(colour.alphaF() * factor);
    return colour;
}

}  // namespace

// Room for the text plus 7 at each side and 2 above and below. The painting takes its box from
// here, so a caller that reserves this size gets exactly what is drawn.
QSizeF updateSourceBadgeSize(const UpdateSourceBadge& badge) {
    const QFontMetricsF metrics(badgeFont());
    return {metrics.horizontalAdvance(kit::qtText(badge.text)) + 14, metrics.height() + 4};
}

void paintUpdateSourceBadge(QPainter& painter, const QPointF& origin,
                            const UpdateSourceBadge& badge) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(origin, updateSourceBadgeSize(badge));
    const QColor tint = screenColor(badge.tint);
    const QPainterPath shape = kit::continuousRoundedRect(box, 5);
    painter.fillPath(shape, scaled(tint, 0.16));
    // The clip keeps the border inside the rounded shape. The half point pen is centred on a path
    // inset by 0.25, so the stroke covers the outermost 0.5 of the box and none of it is lost to
    // the clip.
    painter.setClipPath(shape);
    painter.setPen(QPen(scaled(tint, 0.32), 0.5));
    painter.drawPath(kit::continuousRoundedRect(box.adjusted(0.25, 0.25, -0.25, -0.25), 5));
    painter.setFont(badgeFont());
    painter.setPen(tint);
    painter.drawText(box, Qt::AlignCenter, kit::qtText(badge.text));
    painter.restore();
}

// ---- Pill buttons -------------------------------------------------------------------------

ManagerPillButton::ManagerPillButton(Look look, QWidget* parent)
    : FocusRingButton(parent), look_(look) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Without hovering no state object is made, and fillOpacity() has to allow for the null
    // pointer. With one, each change it reports repaints the button, as the fill follows its
    // amount.
    if (look_.hovers) {
        hover_ = new kit::HoverState(this);
        connect(hover_, &kit::HoverState::changed, this, [this] { update(); });
    }
}

// A missing count draws no number, while a count of zero is drawn as 0. Primary affects the
// title's weight and brightness; selected also sets the fill and brightens the count.
void ManagerPillButton::set(const QString& title, std::optional<int> count, bool primary,
                            bool selected) {
    setLabel(title);
    count_ = count;
    primary_ = primary;
    selected_ = selected;
    update();
}

// Selection wins over hovering, so a selected button keeps 0.14 under the pointer. Otherwise the
// fill grows with the hover amount: at 0.5 it is 0.03.
double ManagerPillButton::fillOpacity() const {
    if (selected_)
        return 0.14;
    return hover_ != nullptr ? 0.06 * hover_->amount() : 0;
}

// Measured in bold even when the title is drawn in medium, so selecting a button does not ask for
// a different width. The extra 40 leaves space beside the title, which the count shares.
QSize ManagerPillButton::sizeHint() const {
    const QFontMetricsF metrics(kit::systemFont(look_.titleSize, FontWeight::bold));
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(label()) + 2 * look_.padX + 40)),
            static_cast<int>(std::ceil(metrics.height() + 2 * look_.padY))};
}

FocusRingButton::RingShape ManagerPillButton::ringShape() const {
    return {QRectF(rect()), look_.radius};
}

void ManagerPillButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    if (const double fill = fillOpacity(); fill > 0)
        p.fillPath(kit::continuousRoundedRect(box, look_.radius), white(fill));
    QRectF area = box.adjusted(look_.padX, 0, -look_.padX, 0);
    // The count is drawn first because it takes its width from the title's area.
    if (count_) {
        const QFont font = kit::systemFont(13, FontWeight::medium, FontDesign::rounded);
        const QString number = QString::number(*count_);
        p.setFont(font);
        p.setPen(white(selected_ ? 0.85 : 0.55));
        p.drawText(area, Qt::AlignRight | Qt::AlignVCenter, number);
        // The title ends 8 short of the number, so a narrow button elides the title and leaves the
        // count whole.
        area.setRight(area.right() - QFontMetricsF(font).horizontalAdvance(number) - 8);
    }
    const bool bold = selected_ || primary_;
    const QFont font =
        kit::systemFont(look_.titleSize, bold ? FontWeight::bold : FontWeight::medium);
    p.setFont(font);
    p.setPen(selected_ ? QColor(Qt::white) : white(primary_ ? 0.95 : 0.78));
    p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(font).elidedText(label(), Qt::ElideRight, area.width()));
}

// ---- Leftovers sidebar rows ---------------------------------------------------------------

namespace {
// Shared by the selected fill and the focus ring, so that both follow the same corners.
constexpr double kLeftoversRowRadius = 10;
}  // namespace

LeftoversSidebarButton::LeftoversSidebarButton(QWidget* parent) : FocusRingButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LeftoversSidebarButton::set(const LeftoversSidebarRow& row) {
    row_ = row;
    setLabel(kit::qtText(row.title));
    update();
}

// The height is the 36 point tile with 10 above and below it. The painting centres the tile by the
// actual height, so the two stay in step.
QSize LeftoversSidebarButton::sizeHint() const {
    return {200, 36 + 20};
}

FocusRingButton::RingShape LeftoversSidebarButton::ringShape() const {
    return {QRectF(rect()), kLeftoversRowRadius};
}

void LeftoversSidebarButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    if (row_.selected)
        p.fillPath(kit::continuousRoundedRect(box, kLeftoversRowRadius), white(0.1));
    const QRectF tile(18, (height() - 36) / 2.0, 36, 36);
    paintSymbolTile(p, tile, kit::hexColor(row_.tint), kit::hexColor(row_.tint, 0.7), row_.symbol);
    const QFont title = kit::systemFont(14, FontWeight::semibold);
    const QFont summary = kit::systemFont(11, FontWeight::medium, FontDesign::rounded);
    const double x = tile.right() + 12;
    // Title, a gap of 2 and summary are centred as one block beside the tile. The tile ends at 54,
    // so the text starts at 66 and stops 18 before the right edge.
    const double top =
        (height() - QFontMetricsF(title).height() - 2 - QFontMetricsF(summary).height()) / 2;
    p.setFont(title);
    p.setPen(white(0.95));
    p.drawText(QRectF(x, top, width() - x - 18, QFontMetricsF(title).height()),
               Qt::AlignLeft | Qt::AlignVCenter, label());
    p.setFont(summary);
    p.setPen(white(0.68));
    p.drawText(QRectF(x, top + QFontMetricsF(title).height() + 2, width() - x - 18,
                      QFontMetricsF(summary).height()),
               Qt::AlignLeft | Qt::AlignVCenter, kit::qtText(row_.summary));
}

// ---- Empty detail -------------------------------------------------------------------------

ApplicationsEmptyDetailView::ApplicationsEmptyDetailView(const QString& message, QWidget* parent)
    : QWidget(parent), message_(message) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setObjectName(QStringLiteral("emptyDetail"));
}

void ApplicationsEmptyDetailView::setMessage(const QString& message, bool warning) {
    if (message == message_ && warning == warning_)
        return;
    message_ = message;
    warning_ = warning;
    update();
}

void ApplicationsEmptyDetailView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = kit::systemFont(14, FontWeight::medium);
    constexpr double kMargin = 32;
    // Clamped at zero, as a view narrower than both margins would otherwise give a negative width.
    const double textWidth = std::max(0.0, width() - 2 * kMargin);
    const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    // Measured with the same width and flags as the drawing below, in a box too tall to limit it;
    // otherwise the wrapping could differ and the block would sit off centre.
    const double textHeight =
        QFontMetricsF(font).boundingRect(QRectF(0, 0, textWidth, 1e6), flags, message_).height();
    // Centres the symbol's 48, a gap of 12 and the text together. The symbol's box is 56 wide and
    // high, 4 larger on each side, hence the top - 4 where it is painted.
    const double top = (height() - 48 - 12 - textHeight) / 2;
    kit::paintSymbol(p, warning_ ? "exclamationmark.triangle" : "checkmark.seal",
                     QRectF((width() - 56) / 2.0, top - 4, 56, 56), 48,
                     warning_ ? kit::hexColor("FFB347", 0.9) : white(0.4));
    p.setFont(font);
    p.setPen(white(warning_ ? 0.78 : 0.6));
    p.drawText(QRectF(kMargin, top + 48 + 12, textWidth, textHeight), flags, message_);
}

// ---- Primary button -----------------------------------------------------------------------

ApplicationsPrimaryButton::ApplicationsPrimaryButton(const QString& text, QWidget* parent)
    : CardButton(Kind::primary, text, parent) {}

void ApplicationsPrimaryButton::setState(const QString& text, bool enabled) {
    setLabel(text);
    // The face dims itself while disabled.
    setEnabled(enabled);
}

// ---- Status lines -------------------------------------------------------------------------

namespace {

// Each line of the text broken at words to `width`; a word wider than that is broken too.
QStringList wrapped(const QString& text, const QFont& font, double width) {
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width decides where the line ends, so it has to be set before the start and
            // length are read. Trimming drops the space left at a break.
            line.setLineWidth(width);
            lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        if (paragraph.isEmpty())
            lines << QString();
    }
    return lines;
}

// The step from one line to the next: the font's line spacing and a little air.
double lineStep(const QFont& font) {
    return QFontMetricsF(font).lineSpacing() + 2;
}

}  // namespace

// At least one line is allowed whatever the caller passes; lines() relies on that when it takes
// the last line of the cut list.
StatusLines::StatusLines(const QFont& font, QColor colour, int maxLines, QWidget* parent)
    : QWidget(parent), colour_(colour), maxLines_(std::max(1, maxLines)) {
    setFont(font);
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Layouts ask heightForWidth() only when the size policy carries this flag; without it wrapped
    // text would not get the height it needs.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void StatusLines::setText(const QString& text) {
    if (text == text_)
        return;
    text_ = text;
    // The height depends on the text, so the layout must ask again. The tooltip is also brought up
    // to date here, since new text at an unchanged size causes no resize.
    updateGeometry();
    followCut();
    update();
}

// The lines as painted at this width, at most maxLines_ of them. With a limit of 2 and text
// wrapping to 5 lines, the first two stay and the second is shortened until it fits together with
// the ellipsis.
QStringList StatusLines::lines(int width) const {
    if (text_.isEmpty())
        return {};
    const double room = std::max(1, width);
    QStringList lines = wrapped(text_, font(), room);
    if (lines.size() <= maxLines_)
        return lines;
    // The last line shown says that more follows.
    lines = lines.mid(0, maxLines_);
    const QString ellipsis = QStringLiteral("\u2026");
    const QFontMetricsF metrics(font());
    QString last = lines.back();
    while (!last.isEmpty() && metrics.horizontalAdvance(last + ellipsis) > room) {
        // A character outside the basic plane takes two code units; both go at once, so half a
        // surrogate pair is never left before the ellipsis.
        last.chop(last.size() >= 2 && last.at(last.size() - 1).isLowSurrogate() ? 2 : 1);
    }
    lines.back() = last.trimmed() + ellipsis;
    return lines;
}

bool StatusLines::isCut() const {
    return wrapped(text_, font(), std::max(1, width())).size() > maxLines_;
}

int StatusLines::heightForWidth(int width) const {
    const auto count = lines(width).size();
    // Each line brings its gap of 2, and the one after the last is taken off: three lines at a
    // spacing of 15 need 3 * 17 - 2 = 49.
    return count == 0 ? 0 : static_cast<int>(std::ceil(count * lineStep(font()) - 2));
}

QSize StatusLines::sizeHint() const {
    // As wide as its longest line; the row narrows it and asks for the height.
    const QFontMetricsF metrics(font());
    double widest = 0;
    for (const QString& line : text_.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // Rounded up with one to spare, so that a line given exactly this width does not wrap through
    // rounding.
    const int width = static_cast<int>(std::ceil(widest)) + 1;
    return {width, heightForWidth(width)};
}

QSize StatusLines::minimumSizeHint() const {
    // The width may shrink to nothing because the text wraps and is cut. Empty text claims no
    // height.
    return {0, text_.isEmpty() ? 0 : static_cast<int>(std::ceil(QFontMetricsF(font()).height()))};
}

void StatusLines::resizeEvent(QResizeEvent*) {
    followCut();
}

void StatusLines::followCut() {
    // The full text is offered as a tooltip while some of it is cut. The answer depends on width
    // and text, so both resizing and setText() come through here.
    setToolTip(isCut() ? kit::plainToolTip(text_) : QString());
}

void StatusLines::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font());
    p.setPen(colour_);
    const double step = lineStep(font());
    const QStringList shown = lines(width());
    // Centred in the row's height, as the texts beside it are.
    double y = std::max(0.0, (height() - heightForWidth(width())) / 2.0);
    for (const QString& line : shown) {
        p.drawText(QRectF(0, y, width(), step - 2), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += step;
    }
}

QScrollArea* makeClearScrollArea(QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, which goes with the horizontal bar being switched
    // off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAutoFillBackground(false);
    // The viewport is a widget of its own and would paint its own background. QScrollArea also
    // turns on filling for the widget given to setWidget(), so content meant to stay clear must
    // switch that off afterwards.
    scroll->viewport()->setAutoFillBackground(false);
    kit::useDarkScrollBars(scroll);
    return scroll;
}

QWidget* inset(QWidget* widget, int left, int top, int right, int bottom, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(left, top, right, bottom);
    // Adding the widget to the layout makes the box its parent, so it is deleted with the box. The
    // caller places the returned box, not the widget.
    layout->addWidget(widget);
    return box;
}

QWidget* makeDivider(double opacity, Qt::Orientation orientation, QWidget* parent) {
    auto* line = new QWidget(parent);
    // The palette's window colour is painted only with filling on. The line is fixed to 1 across
    // its direction and left free to stretch along it.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, white(opacity));
    line->setPalette(palette);
    if (orientation == Qt::Horizontal)
        line->setFixedHeight(1);
    else
        line->setFixedWidth(1);
    return line;
}

}  // namespace brivane::apps_ui
