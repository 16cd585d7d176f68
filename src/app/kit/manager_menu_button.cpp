/*
 * Measures and paints a drop-down label through two free functions, and wraps them in a plain
 * widget and in a tool button that opens a menu. Both widgets hold a spec, take their size hint
 * from it and repaint when their HoverState reports a change. The size and paint functions must
 * count the same parts, text, gap, chevron and padding, or a label at its hinted size would cut
 * its own text.
 */
#include "app/kit/manager_menu_button.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "app/kit/hover_state.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/painting.h"
#include "app/kit/symbols.h"

namespace brivane::kit {

namespace {

constexpr double kChevronSpacing = 5;
constexpr double kMinimumHeight = 34;

QFont labelFont(const ManagerMenuLabelSpec& spec) {
    return systemFont(spec.fontSize, FontWeight::bold);
}

QString labelText(const ManagerMenuLabelSpec& spec) {
    return QString::fromStdString(
        managerMenuLabelText(spec.title.toStdString(), spec.value.toStdString()));
}

}  // namespace

QSize managerMenuLabelSize(const ManagerMenuLabelSpec& spec) {
    const QFontMetricsF metrics(labelFont(spec));
    const double chevron = managerMenuChevronSize(spec.fontSize);
    const double width = metrics.horizontalAdvance(labelText(spec)) + kChevronSpacing + chevron;
    // With a text height of 15, a smaller chevron and the default padding of 6, this is 27, so the
    // minimum of 34 decides the height.
    const double height = std::max(metrics.height(), chevron) + 2 * spec.verticalPadding;
    // Rounded up, since a fraction lost here would leave too little room for the text and elide
    // it.
    return {static_cast<int>(std::ceil(width + 2 * spec.horizontalPadding)),
            static_cast<int>(std::ceil(std::max(height, kMinimumHeight)))};
}

void paintManagerMenuLabel(QPainter& painter, const QRectF& rect, const ManagerMenuLabelSpec& spec,
                           bool active) {
    // The render hint, font and pen set below are undone at the end, so the caller's painter comes
    // back as it was.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = continuousRoundedRect(rect, spec.cornerRadius);
    painter.fillPath(shape, white(0.001));
    // The material always: at rest the label may lie straight on the window's field, where
    // nothing else would keep it readable.
    paintMaterial(painter, shape, Material::ultraThin);
    if (active || spec.idleOpacity > 0) {
        painter.fillPath(shape, white(active ? spec.hoverOpacity : spec.idleOpacity));
    }
    if (active) {
        strokeContinuousOutline(painter, rect, spec.cornerRadius, white(0.18));
    }
    // Title and value as one run, then the chevron; the chevron keeps its room first.
    const QFont font = labelFont(spec);
    const QFontMetricsF metrics(font);
    const double chevron = managerMenuChevronSize(spec.fontSize);
    const QRectF inner = rect.adjusted(spec.horizontalPadding, 0, -spec.horizontalPadding, 0);
    // In a rect 120 wide with padding 10 and a chevron of 9, the text gets 100 - 5 - 9 = 86. The
    // floor covers a rect too narrow even for the chevron.
    const double textRoom = std::max(0.0, inner.width() - kChevronSpacing - chevron);
    const QString run = metrics.elidedText(labelText(spec), Qt::ElideRight, textRoom);
    painter.setFont(font);
    double x = inner.left();
    // The run is split by length, which relies on labelText beginning with the title. If the run
    // is "Sort: Name" and the title "Sort:", its first 5 characters take the title colour and the
    // rest the value colour.
    const QString titlePart = spec.title.isEmpty() ? QString() : spec.title.left(run.size());
    if (!titlePart.isEmpty()) {
        painter.setPen(spec.titleColor);
        painter.drawText(QRectF(x, rect.top(), textRoom, rect.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, titlePart);
        x += metrics.horizontalAdvance(titlePart);
    }
    const QString valuePart = run.mid(titlePart.size());
    if (!valuePart.isEmpty()) {
        painter.setPen(spec.valueColor);
        painter.drawText(QRectF(x, rect.top(), inner.left() + textRoom - x, rect.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, valuePart);
    }
    QColor chevronColor = spec.valueColor;
    // Scales the colour's own alpha, so a translucent value colour gets a chevron fainter in
    // proportion.
    chevronColor.setAlphaF(chevronColor.alphaF() * 0.9f);
    // Placed after the drawn text, not at the right edge, so in a wide rect the chevron stays
    // beside the value.
    const double chevronX = inner.left() + metrics.horizontalAdvance(run) + kChevronSpacing;
    paintSymbol(painter, "chevron.down",
                QRectF(chevronX, rect.center().y() - chevron / 2, chevron, chevron), chevron,
                chevronColor);
    painter.restore();
}

ManagerMenuLabel::ManagerMenuLabel(ManagerMenuLabelSpec spec, std::optional<bool> isActiveOverride,
                                   QWidget* parent)
    : QWidget(parent), spec_(std::move(spec)), hover_(new HoverState(this)) {
    state_.isActiveOverride = isActiveOverride;
    // The state holds its own copy of the hover flag, so it is brought up to date before the
    // repaint that reads it.
    connect(hover_, &HoverState::changed, this, [this] {
        state_.isHovering = hover_->isHovering();
        update();
    });
}

bool ManagerMenuLabel::isActive() const {
    return state_.isActive();
}

void ManagerMenuLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintManagerMenuLabel(painter, QRectF(rect()), spec_, isActive());
}

ManagerMenuButton::ManagerMenuButton(ManagerMenuLabelSpec spec, QMenu* menu, QWidget* parent)
    : QToolButton(parent), spec_(std::move(spec)), hover_(new HoverState(this)) {
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    if (menu != nullptr) {
        // The button takes ownership here, as setMenu alone does not. The flags are passed along
        // because setParent without them would turn the popup into an embedded child widget.
        menu->setParent(this, menu->windowFlags());
        setMenu(menu);
    }
    connect(hover_, &HoverState::changed, this, [this] { update(); });
}

void ManagerMenuButton::setValue(const QString& value) {
    spec_.value = value;
    // The size hint depends on the value's length and the horizontal policy is Fixed, so the
    // layout must ask again or a longer value would be elided.
    updateGeometry();
    update();
}

bool ManagerMenuButton::isActive() const {
    // The button never overrides its label: active exactly while the pointer is over it.
    return ManagerMenuLabelState{std::nullopt, hover_->isHovering()}.isActive();
}

// Replaces QToolButton's painting altogether, so the style's own menu arrow is not drawn beside
// the chevron.
void ManagerMenuButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintManagerMenuLabel(painter, QRectF(rect()), spec_, isActive());
}

}  // namespace brivane::kit
