/*
 * Draws the small glass-styled pieces by hand with QPainter and the kit helpers. The free
 * functions do the shared work of colours, line breaking, background and item icons, and the
 * progress strip calls the icon painter for the item it shows. The button and the checkbox hold a
 * fade that their owner sets and their paintEvent applies as painter opacity. The strip keeps two
 * copies of the progress, the latest and the last working one, and an animated presence value.
 * setProgress starts that value moving, and its changed signal then drives visibility, scale and
 * the spinner's opacity.
 */
#include "smartcare/ui/smart_care_card_parts.h"

#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QPainterPath>
#include <QTextLayout>

#include "app/core/theme_color.h"
#include "app/kit/animated_value.h"
#include "app/kit/disk_text.h"
#include "app/kit/focus_ring.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/layer_images.h"
#include "app/kit/painting.h"
#include "app/kit/spinner.h"
#include "app/kit/symbols.h"
#include "app/shell/ui/shell_widgets.h"
#include "performance/ui/performance_widgets.h"
#include "platform/qt/file_icons.h"
#include "smartcare/viewmodel/smart_care_cleaning_log.h"

namespace brivane::smartcare::ui {

namespace {

using kit::white;

constexpr double kGlassRadius = 10;

}  // namespace

// Channels are fractions from 0 to 1, as fromRgbF takes them. The alpha comes from opacity alone,
// so the default of 1 gives an opaque colour.
QColor themeQColor(const SmartCareColor& color, double opacity) {
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                            static_cast<float>(color.blue), static_cast<float>(opacity));
}

// Lays the text out one line at a time and stops at maxLines, so a long text costs no more than
// the lines shown. Empty text, or a maxLines of zero or less, gives an empty list, so a caller
// can't count on a first line.
QStringList wrappedLines(const QString& text, const QFont& font, double width, int maxLines) {
    QStringList lines;
    if (text.isEmpty() || maxLines <= 0) {
        return lines;
    }
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    // End of the last line laid out, as an index into text; it tells whether anything was left
    // over.
    int consumed = 0;
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        // The width decides where the line breaks, so it must be set before textStart and
        // textLength are read. The floor of 1 keeps a zero or negative width out of the layout.
        line.setLineWidth(std::max(1.0, width));
        lines.push_back(text.mid(line.textStart(), line.textLength()).trimmed());
        consumed = line.textStart() + line.textLength();
    }
    layout.endLayout();
    if (consumed < text.size()) {
        lines.back() = QFontMetricsF(font).elidedText(lines.back() + text.mid(consumed),
                                                      Qt::ElideRight, width);
    }
    return lines;
}

// The layers go down as material, fill, sheen, outline and rim. Each translucent one tints what
// lies under it, so swapping two changes the look.
void paintGlassCardBackground(QPainter& painter, const QRectF& rect) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = kit::continuousRoundedRect(rect, kGlassRadius);
    QPainterPath whole;
    whole.addRect(rect);
    kit::paintMaterial(painter, whole, Material::ultraThin, 0.35);
    painter.fillPath(shape, kit::toQColor(glassFillColor()));
    painter.fillPath(shape, kit::diagonalGradient(
                                rect, {{0, white(0.08)},
                                       {0.5, kit::toQColor(deepPurpleColor().withOpacity(0.18))},
                                       {1, QColor(0, 0, 0, 0)}}));
    kit::strokeContinuousOutline(painter, rect, kGlassRadius, kit::toQColor(glassStrokeColor()));
    // The upper rim, brightest at the top and gone by half height.
    QLinearGradient rim(rect.topLeft(), QPointF(rect.left(), rect.center().y()));
    rim.setColorAt(0, white(0.14));
    rim.setColorAt(1, QColor(255, 255, 255, 0));
    // One point inside the outline on each side, with the radius one less (9 for 10), so that the
    // two curves stay parallel round the corners.
    kit::strokeContinuousOutline(painter, rect.adjusted(1, 1, -1, -1), kGlassRadius - 1, rim);
    painter.restore();
}

// The folder key asks for a directory by its MIME type. Any other key is turned into a file name,
// so "pdf" asks for the icon of "file.pdf", and files with equal keys make equal requests. The
// caller must cope with an empty result.
std::optional<QIcon> fileTypeIcon(const platform::FileURL& url) {
    const std::string key = fileTypeIconKey(url);
    auto request = key == folderIconKey()
                       ? platform::qt::IconRequest::fileType("folder", "inode/directory")
                       : platform::qt::IconRequest::fileType("file." + key);
    return platform::qt::IconCache::shared().icon(request);
}

// A hint holds one kind of icon, so at most one branch draws. A file icon that has not arrived
// draws nothing and leaves the box empty until a later paint. The variant matters only to symbols,
// whose size it picks.
void cleaningItemIcon(QPainter& painter, const CleaningIconHint& hint, const QColor& theme,
                      const QRectF& box, CleaningIconVariant variant) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const auto symbolOnCircle = [&](const std::string& symbol) {
        QColor circle = theme;
        circle.setAlphaF(0.18f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(circle);
        painter.drawEllipse(box);
        const double size = variant == CleaningIconVariant::logRow ? 18 : 22;
        kit::paintSymbol(painter, symbol, box, size, theme);
    };
    if (const auto* file = std::get_if<FileIcon>(&hint)) {
        if (const auto icon = fileTypeIcon(file->url)) {
            // QIcon paints into whole coordinates, so the box is widened outward to the nearest
            // ones.
            icon->paint(&painter, box.toAlignedRect());
        }
    } else if (const auto* symbol = std::get_if<SymbolIcon>(&hint)) {
        symbolOnCircle(symbol->name);
    } else if (const auto* asset = std::get_if<ModuleAssetIcon>(&hint)) {
        // The illustration is asked for in device pixels to stay sharp on scaled screens: a 32 by
        // 32 box at a ratio of 2 asks for 64 by 64. The empty source rectangle below stands for
        // the whole pixmap.
        const QSize pixels = (box.size() * kit::paintedRatio(*painter.device())).toSize();
        painter.drawPixmap(box, shell::ui::illustration(asset->name, pixels), QRectF());
    } else if (const auto* task = std::get_if<TaskKindIcon>(&hint)) {
        performance::ui::paintTaskIcon(painter, box, task->kind, {});
    }
    painter.restore();
}

SmartCareCapsuleButton::SmartCareCapsuleButton(std::string symbol, const QString& text, Style style,
                                               QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol)), style_(std::move(style)) {
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_TranslucentBackground);
}

// The minimums hold for the content, before padding: a minWidth of 80, a text 50 wide and a
// horizontal padding of 12 give 80 + 24 = 104. The font and the symbol's slot of fontSize + 6 must
// match those in paintEvent, or the content no longer fits the face.
QSize SmartCareCapsuleButton::sizeHint() const {
    const QFont font =
        kit::systemFont(style_.fontSize, style_.bold ? FontWeight::bold : FontWeight::semibold);
    const double textWidth = QFontMetricsF(font).horizontalAdvance(text());
    const double symbolWidth = symbol_.empty() ? 0 : style_.fontSize + 6;
    const double width =
        std::max(style_.minWidth, textWidth + symbolWidth) + 2 * style_.horizontalPadding;
    const double height =
        std::max(style_.minHeight, QFontMetricsF(font).height()) + 2 * style_.verticalPadding;
    // Rounded up first, since toSize alone would round 50.3 down to 50 and leave the text short of
    // room.
    return QSizeF(std::ceil(width), std::ceil(height)).toSize();
}

// Repaints only on a real change, so it can be called on each animation frame. The value is stored
// as given; paintEvent draws nothing at 0 or below and caps it at 1.
void SmartCareCapsuleButton::setFade(double opacity) {
    if (opacity != fade_) {
        fade_ = opacity;
        update();
    }
}

void SmartCareCapsuleButton::paintEvent(QPaintEvent*) {
    if (fade_ <= 0) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(std::min(fade_, 1.0));
    const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = face.height() / 2;
    if (style_.fill.alpha() > 0) {
        QColor fill = style_.fill;
        if (isDown()) {
            // A pressed capsule gets denser: an alpha of 0.4 becomes 0.64, while 0.7 would reach
            // 1.12 and is capped at 1.
            fill.setAlphaF(std::min(1.0f, fill.alphaF() * 1.6f));
        }
        painter.fillPath(kit::continuousRoundedRect(face, radius), fill);
    }
    if (style_.stroke.alpha() > 0) {
        kit::strokeContinuousOutline(painter, face, radius, style_.stroke);
    }
    const QFont font =
        kit::systemFont(style_.fontSize, style_.bold ? FontWeight::bold : FontWeight::semibold);
    const QFontMetricsF metrics(font);
    const double symbolWidth = symbol_.empty() ? 0 : style_.fontSize + 6;
    const double contentWidth = metrics.horizontalAdvance(text()) + symbolWidth;
    // Symbol and text are centred as one block. At a font size of 13 the symbol has a slot of 19
    // and is drawn in 15 of it, which leaves a gap of 4 before the text.
    double x = face.center().x() - contentWidth / 2;
    QColor color = style_.textColor;
    if (isDown()) {
        color.setAlphaF(color.alphaF() * 0.7f);
    }
    if (!symbol_.empty()) {
        kit::paintSymbol(painter, symbol_,
                         QRectF(x, face.top(), style_.fontSize + 2, face.height()),
                         style_.fontSize + 1, color);
        x += symbolWidth;
    }
    painter.setFont(font);
    painter.setPen(color);
    // The extra point keeps rounding of the measured width from cutting the last letter.
    painter.drawText(QRectF(x, face.top(), contentWidth - symbolWidth + 1, face.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
}

void SmartCareCapsuleButton::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    // The ring's radius is half the height, like the capsule's, so it has to be set again at each
    // resize.
    kit::setFocusRingShape(this, QRectF(rect()), height() / 2.0);
}

SmartCareCardCheckBox::SmartCareCardCheckBox(QColor tint, QWidget* parent)
    : QAbstractButton(parent), tint_(tint) {
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(18, 18);
}

void SmartCareCardCheckBox::setFade(double opacity) {
    if (opacity != fade_) {
        fade_ = opacity;
        update();
    }
}

void SmartCareCardCheckBox::paintEvent(QPaintEvent*) {
    if (fade_ <= 0) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(std::min(fade_, 1.0));
    // The drawn box is 14 points wide; the 2 points around it still belong to the widget and take
    // clicks.
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    const QPainterPath shape = kit::continuousRoundedRect(box, 3.5);
    if (isChecked()) {
        painter.fillPath(shape, tint_);
        QPen pen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        QPainterPath tick;
        // The tick is given as shares of the box, so it follows its size. For the box from 2 to 16
        // it runs from (5.5, 9) down to (8.16, 12.08) and up to (12.92, 6.2).
        tick.moveTo(box.left() + box.width() * 0.25, box.center().y());
        tick.lineTo(box.left() + box.width() * 0.44, box.top() + box.height() * 0.72);
        tick.lineTo(box.left() + box.width() * 0.78, box.top() + box.height() * 0.3);
        painter.drawPath(tick);
    } else {
        painter.fillPath(shape, white(0.08));
        kit::strokeContinuousOutline(painter, box, 3.5, white(0.45));
    }
}

// The spinner is a child widget, which the painter opacity in paintEvent does not reach, so it
// gets an opacity effect of its own that presenceMoved keeps in step. The spinner owns that effect
// once it is set. Mouse events pass through the strip to what lies below.
CleaningMiniProgressCard::CleaningMiniProgressCard(QWidget* parent)
    : QWidget(parent),
      spinner_(new kit::Spinner(this)),
      presence_(new kit::AnimatedValue(this, 0)),
      spinnerFade_(new QGraphicsOpacityEffect(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    spinner_->resize(16, 16);
    spinnerFade_->setOpacity(0);
    spinner_->setGraphicsEffect(spinnerFade_);
    connect(presence_, &kit::AnimatedValue::changed, this,
            &CleaningMiniProgressCard::presenceMoved);
    hide();
}

double CleaningMiniProgressCard::presence() const {
    return presence_->value();
}

// Starts the presence moving only when work begins or stops; going from one item to the next just
// changes what is drawn. shown_ is left alone when work stops, so a leaving strip still draws its
// last item.
void CleaningMiniProgressCard::setProgress(const CleaningProgress& progress, const QColor& theme) {
    // Taken before progress_ is overwritten, because isPresent() reads that field.
    const bool was = isPresent();
    progress_ = progress;
    theme_ = theme;
    spinner_->setTint(theme);
    if (isPresent()) {
        shown_ = progress;
    }
    if (isPresent() != was) {
        // Only a strip on screen moves; one that is not shown comes or goes at once.
        const bool animate = isVisible() || (isPresent() && parentWidget() != nullptr &&
                                             parentWidget()->isVisible());
        if (animate) {
            setVisible(true);  // a value whose widget is hidden jumps
        }
        presence_->animateTo(
            isPresent() ? 1 : 0,
            animate ? std::optional<Animation>(Animation::springWith(0.5, 0.82)) : std::nullopt);
        emit presenceChanged();
    }
    // Called directly as well, so that visibility and spinner opacity are right even if the value
    // has not moved yet.
    presenceMoved();
    update();
}

void CleaningMiniProgressCard::presenceMoved() {
    const double p = presence_->value();
    // A leaving strip stays visible until its presence reaches 0, and an arriving one is shown
    // while it is still 0.
    setVisible(p > 0 || isPresent());
    // A spring can overshoot its target, while an opacity must lie between 0 and 1.
    spinnerFade_->setOpacity(std::clamp(p, 0.0, 1.0));
    update();
}

// Reads the latest progress, not shown_, so it is empty as soon as work stops, even while the
// strip fades out.
QString CleaningMiniProgressCard::sizeText() const {
    if (progress_.kind != CleaningProgress::Case::working) {
        return {};
    }
    const auto text = cleaningItemSizeText(progress_.itemSize);
    return text ? kit::qtText(*text) : QString();
}

void CleaningMiniProgressCard::resizeEvent(QResizeEvent*) {
    spinner_->move(width() - 14 - spinner_->width(), (height() - spinner_->height()) / 2);
}

void CleaningMiniProgressCard::paintEvent(QPaintEvent*) {
    const double p = std::clamp(presence_->value(), 0.0, 1.0);
    if (shown_.kind != CleaningProgress::Case::working || p <= 0) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(p);
    const double scale = 0.96 + 0.04 * p;
    // Scales about the centre by moving the origin there and back; at a presence of 0.5 the scale
    // is 0.98. The spinner, being a child, only fades.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.scale(scale, scale);
    painter.translate(-width() / 2.0, -height() / 2.0);
    const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The card lies on the running card's bright glow: its white 0.08 glass alone left the
    // name and size near 2.5:1, so the glass lies on the legible floor.
    const QPainterPath faceShape = kit::continuousRoundedRect(face, 12);
    kit::paintMaterial(painter, faceShape, Material::ultraThin);
    painter.fillPath(faceShape, white(0.08));
    kit::strokeContinuousOutline(painter, face, 12, white(0.14));
    const QRectF icon(14, (height() - 32) / 2.0, 32, 32);
    cleaningItemIcon(painter, shown_.iconHint, theme_, icon, CleaningIconVariant::miniCard);
    // The right edge of the room still free, filled from the right. At a width of 320 it starts at
    // 320 - 14 - 16 - 12 = 278; a size text 60 wide moves it to 206, and the name, starting at 58,
    // gets 148.
    double trailing = width() - 14 - spinner_->width() - 12;
    const auto sizeLine = cleaningItemSizeText(shown_.itemSize);
    const QString size = sizeLine ? kit::qtText(*sizeLine) : QString();
    if (!size.isEmpty()) {
        const QFont sizeFont = kit::systemFont(13, FontWeight::semibold, FontDesign::rounded);
        const double sizeWidth = QFontMetricsF(sizeFont).horizontalAdvance(size);
        painter.setFont(sizeFont);
        painter.setPen(kit::toQColor(secondaryTextColor()));
        painter.drawText(QRectF(trailing - sizeWidth, 0, sizeWidth + 1, height()),
                         Qt::AlignRight | Qt::AlignVCenter, size);
        trailing -= sizeWidth + 12;
    }
    const QFont nameFont = kit::systemFont(14, FontWeight::semibold);
    const double nameLeft = icon.right() + 12;
    // On a strip too narrow for a name the width stops at 0 instead of going negative.
    const int nameWidth = static_cast<int>(std::max(0.0, trailing - nameLeft));
    painter.setFont(nameFont);
    painter.setPen(kit::toQColor(primaryTextColor()));
    painter.drawText(QRectF(nameLeft, 0, nameWidth, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     kit::elidedMiddle(kit::nameText(shown_.itemName), nameFont, nameWidth));
}

}  // namespace brivane::smartcare::ui
