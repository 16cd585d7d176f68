#include "smartcare/ui/smart_care_task_card.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <map>

#include "app/core/theme_color.h"
#include "app/kit/animated_value.h"
#include "app/kit/frame_clock.h"
#include "app/kit/hover_state.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/painting.h"
#include "app/kit/symbols.h"
#include "app/shell/ui/shell_widgets.h"
#include "smartcare/ui/smart_care_card_parts.h"
#include "smartcare/viewmodel/smart_care_card_backdrop.h"

namespace brivane::smartcare::ui {

namespace {

using kit::qtText;
using kit::white;

constexpr double kCardRadius = 10;
constexpr int kIllustrationPixels = 420;  // drawn once, scaled while the card moves

QColor clear() {
    return QColor(0, 0, 0, 0);
}

QColor withAlpha(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

// The module's picture, and its grey copy, drawn once per name.
const QPixmap& modulePicture(const std::string& name, bool grey) {
    static std::map<std::pair<std::string, bool>, QPixmap> pictures;
    auto found = pictures.find({name, grey});
    if (found != pictures.end()) {
        return found->second;
    }
    QPixmap picture =
        shell::ui::illustration(name, QSize(kIllustrationPixels, kIllustrationPixels));
    if (grey) {
        QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int g = qGray(line[x]);
                line[x] = qRgba(g, g, g, qAlpha(line[x]));
            }
        }
        picture = QPixmap::fromImage(image);
    }
    return pictures.emplace(std::make_pair(name, grey), picture).first->second;
}

// An ellipse of a radial gradient that fades out at its edge: the stand-in for a blurred
// shape.
void paintSoftEllipse(QPainter& painter, const QPointF& centre, double width, double height,
                      const QGradientStops& stops, double rotation = 0) {
    if (width <= 0 || height <= 0) {
        return;
    }
    painter.save();
    painter.translate(centre);
    painter.rotate(rotation);
    painter.scale(1, height / width);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kit::radialGradient(QPointF(0, 0), 0, width / 2, stops));
    painter.drawEllipse(QPointF(0, 0), width / 2, width / 2);
    painter.restore();
}

}  // namespace

SmartCareTaskCard::SmartCareTaskCard(AnyScannerModulePtr module,
                                     std::function<void()> onOpenDetails, QWidget* parent)
    : QWidget(parent),
      module_(std::move(module)),
      onOpenDetails_(std::move(onOpenDetails)),
      bobPhase_(illustrationPhase(module_->id())),
      opacity_(new kit::AnimatedValue(this, cardOpacity(phase_))),
      hover_(new kit::HoverState(this, Animation::easeOut(0.2))) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);
    setObjectName(qtText("smartCareCard." + module_->id()));
    const QColor theme = themeQColor(module_->themeColor());
    checkBox_ = new SmartCareCardCheckBox(theme, this);
    checkBox_->setAccessibleName(qtText(module_->name()));
    connect(checkBox_, &QAbstractButton::clicked, this,
            [this](bool checked) { module_->setSelectedByUser(checked); });
    SmartCareCapsuleButton::Style view;
    view.fontSize = 12;
    view.bold = true;
    view.textColor = Qt::white;
    view.fill = white(0.13);
    view.stroke = white(0.16);
    view.minWidth = 62;
    view.minHeight = 30;
    view.horizontalPadding = 4;
    viewButton_ = new SmartCareCapsuleButton({}, qtText(viewButtonLabel()), view, this);
    viewButton_->setObjectName(QStringLiteral("smartCareViewButton"));
    viewButton_->setFixedSize(viewButton_->sizeHint());
    connect(viewButton_, &QAbstractButton::clicked, this, [this] {
        if (onOpenDetails_) {
            onOpenDetails_();
        }
    });
    mini_ = new CleaningMiniProgressCard(this);
    connect(opacity_, &kit::AnimatedValue::changed, this, [this] { QWidget::update(); });
    connect(hover_, &kit::HoverState::changed, this, [this] { QWidget::update(); });
    // The picture bobs and the band sweeps in every frame while the card shows.
    frames_ = kit::FrameClock::shared().subscribe(this, [this](double) { QWidget::update(); });
    update(role_, phase_, {});
}

SmartCareTaskCard::~SmartCareTaskCard() {
    kit::FrameClock::shared().unsubscribe(frames_);
}

bool SmartCareTaskCard::isHovering() const {
    return hover_->isHovering();
}

double SmartCareTaskCard::surfaceOpacity() const {
    return opacity_->value();
}

void SmartCareTaskCard::update(SmartCareCardRole role, SmartCareCardPhase phase,
                               const std::string& displayPath) {
    const bool wasRunning = isRunningPhase(phase_);
    if (phase != phase_) {
        opacity_->animateTo(cardOpacity(phase), Animation::springWith(0.5, 0.82));
    }
    if (isRunningPhase(phase) && !wasRunning) {
        bandStart_ = kit::FrameClock::shared().now();
    }
    role_ = role;
    phase_ = phase;
    displayPath_ = displayPath;
    const bool review = phase == SmartCareCardPhase::review;
    checkBox_->setVisible(review);
    checkBox_->setChecked(module_->isSelectedForClean());
    viewButton_->setVisible(review && module_->scanResult() && !module_->isResultEmpty());
    mini_->setProgress(phase == SmartCareCardPhase::cleaning ? module_->cleaningProgress()
                                                             : CleaningProgress::idle(),
                       themeQColor(module_->themeColor()));
    placeChildren();
    QWidget::update();
}

void SmartCareTaskCard::resizeEvent(QResizeEvent*) {
    placeChildren();
}

void SmartCareTaskCard::placeChildren() {
    checkBox_->move(18, 18 + 1);
    viewButton_->move(width() - 18 - viewButton_->width(), height() - 18 - viewButton_->height());
    const int miniHeight = 52;
    mini_->setGeometry(28, height() - 28 - miniHeight, std::max(0, width() - 56), miniHeight);
}

void SmartCareTaskCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double t = kit::FrameClock::shared().now();
    const QRectF card = QRectF(rect());
    painter.setOpacity(opacity_->value());
    painter.setClipPath(kit::continuousRoundedRect(card, kCardRadius));
    paintGlassCardBackground(painter, card);
    paintBackdrop(painter, t);
    paintIllustration(painter, t);
    paintContent(painter);
    const bool running = isRunningPhase(phase_);
    if (!running && hover_->amount() > 0) {
        painter.fillRect(card, white(0.055 * hover_->amount()));
    }
    painter.setClipping(false);
    const QColor theme = themeQColor(module_->themeColor());
    QColor outline = running ? withAlpha(theme, 0.34) : white(0.08 + 0.10 * hover_->amount());
    kit::strokeContinuousOutline(painter, card, kCardRadius, outline);
}

void SmartCareTaskCard::paintBackdrop(QPainter& painter, double t) {
    const double W = width();
    const double H = height();
    const QColor theme = themeQColor(module_->themeColor());
    const WashWeights wash = bottomWash(phase_);
    const double washHeight = H * wash.heightFraction;
    if (washHeight > 0) {
        QLinearGradient gradient(0, H - washHeight, 0, H);
        gradient.setColorAt(0, clear());
        gradient.setColorAt(0.5, withAlpha(theme, wash.themeOpacity));
        gradient.setColorAt(1,
                            kit::toQColor(accentMagentaColor().withOpacity(wash.magentaOpacity)));
        painter.fillRect(QRectF(0, H - washHeight, W, washHeight), gradient);
    }
    if (!isRunningPhase(phase_) || W <= 0 || H <= 0) {
        return;
    }
    // Sheen.
    const double sheen = H * 0.82;
    QLinearGradient sheenGradient(0, H - sheen, 0, H);
    sheenGradient.setStops({{0, clear()},
                            {1.0 / 3, withAlpha(theme, 0.2)},
                            {2.0 / 3, white(0.08)},
                            {1, withAlpha(theme, 0.28)}});
    painter.fillRect(QRectF(0, H - sheen, W, sheen), sheenGradient);
    // The band, softened at its top and bottom edges.
    const bool hero = role_ == SmartCareCardRole::hero;
    const double bandHeight = hero ? 128 : 96;
    const double bandY = H / 2 + scanBandOffset(t - bandStart_) * H;
    const QRectF band(W / 2 - W * 1.35 / 2, bandY - bandHeight / 2, W * 1.35, bandHeight);
    QLinearGradient across(band.left(), 0, band.right(), 0);
    across.setStops({{0, clear()},
                     {0.25, withAlpha(theme, 0.16)},
                     {0.5, white(0.16)},
                     {0.75, withAlpha(theme, 0.24)},
                     {1, clear()}});
    for (int layer = 0; layer < 3; ++layer) {
        const double inset = bandHeight * 0.16 * layer;
        painter.save();
        painter.setOpacity(painter.opacity() * 0.45);
        painter.fillPath(kit::continuousRoundedRect(band.adjusted(0, inset, 0, -inset), 80 - inset),
                         across);
        painter.restore();
    }
    // The glows, lightening what lies below.
    const GlowDrift drift = glowDrift(t, W, H);
    kit::paintScreenBlended(painter, [&](QPainter& p) {
        QLinearGradient base(0, H * 0.54, 0, H);
        base.setStops({{0, clear()},
                       {1.0 / 3, withAlpha(theme, 0.16)},
                       {2.0 / 3, withAlpha(theme, 0.34)},
                       {1, white(0.1)}});
        p.fillRect(QRectF(0, H * 0.54, W, H * 0.46), base);
        paintSoftEllipse(p, QPointF(W / 2 + drift.dx1 - W * 0.18, H / 2 + drift.dy + H * 0.26),
                         W * 0.92 * drift.scale, H * 0.62 * drift.scale,
                         {{0, white(0.1764)},
                          {1.0 / 3, withAlpha(theme, 0.42)},
                          {2.0 / 3, withAlpha(theme, 0.231)},
                          {1, clear()}},
                         3 * std::sin(0.7 * t) - 8);
        const double scaleB = 1.03 - (drift.scale - 0.96);
        paintSoftEllipse(p, QPointF(W / 2 + W * 0.16 + drift.dx2, H / 2 + H * 0.28 - drift.dy),
                         W * 0.74 * scaleB, H * 0.5 * scaleB,
                         {{0, white(0.1428)},
                          {1.0 / 3, withAlpha(theme, 0.34)},
                          {2.0 / 3, withAlpha(theme, 0.187)},
                          {1, clear()}},
                         3 * std::sin(0.82 * t + 1.2) + 9);
        const double streakHeight = std::max(52.0, H * 0.18);
        p.save();
        p.translate(W / 2 + drift.dx1 * 1.3, H / 2 + drift.dy * 0.4 + H * 0.17);
        p.rotate(5 * std::sin(0.65 * t));
        QLinearGradient streak(-W * 0.46, 0, W * 0.46, 0);
        streak.setStops({{0, clear()},
                         {0.25, white(0.12)},
                         {0.5, withAlpha(theme, 0.38)},
                         {0.75, white(0.1)},
                         {1, clear()}});
        p.setOpacity(p.opacity() * 0.6);
        p.fillPath(
            kit::continuousRoundedRect(QRectF(-W * 0.46, -streakHeight / 2, W * 0.92, streakHeight),
                                       streakHeight / 2),
            streak);
        p.restore();
    });
}

void SmartCareTaskCard::paintIllustration(QPainter& painter, double t) {
    const double W = width();
    const double H = height();
    const QColor theme = themeQColor(module_->themeColor());
    const IllustrationMotion motion = illustrationMotion(phase_, t, bobPhase_);
    const double S = illustrationSize(role_, phase_, W, H);
    const IllustrationOffset offset = illustrationOffset(role_, phase_, W, H, S, motion.bob);
    const IllustrationStyle style = illustrationStyle(phase_);
    if (S <= 0) {
        return;
    }
    const QPointF centre(W / 2 + offset.x, H / 2 + offset.y);
    kit::paintScreenBlended(painter, [&](QPainter& p) {
        p.save();
        p.setOpacity(p.opacity() * style.opacity);
        paintSoftEllipse(
            p, centre, S * 1.78 * motion.pulse, S * 1.34 * motion.pulse,
            {{0, withAlpha(theme, style.g1)}, {0.5, withAlpha(theme, style.g2)}, {1, clear()}});
        paintSoftEllipse(p, centre + QPointF(0, S * 0.22), S * 1.04, S * 0.72,
                         {{0, withAlpha(theme, style.g3)},
                          {0.6, withAlpha(theme, style.g3 * 0.6)},
                          {1, clear()}});
        paintSoftEllipse(p, centre + QPointF(-S * 0.16, -S * 0.2), S * 0.72, S * 0.28,
                         {{0, white(style.g4)}, {1, QColor(255, 255, 255, 0)}});
        p.restore();
    });
    const bool grey = illustrationIsGrey(phase_, module_->isSelectedForClean());
    const QPixmap& picture = modulePicture(module_->iconName(), grey);
    const double shadowY = style.shadowFollowsBob ? 9 - motion.bob : 5;
    const QRectF box(centre.x() - S / 2, centre.y() - S / 2, S, S);
    painter.save();
    painter.setOpacity(painter.opacity() * style.opacity);
    painter.translate(centre);
    painter.rotate(motion.wobble);
    painter.translate(-centre);
    kit::paintShadow(
        painter,
        kit::continuousRoundedRect(box.adjusted(S * 0.12, S * 0.12, -S * 0.12, -S * 0.12), S * 0.2),
        withAlpha(theme, style.shadowOpacity), style.shadowRadius, QPointF(0, shadowY));
    painter.drawPixmap(box, picture, QRectF(picture.rect()));
    painter.restore();
}

void SmartCareTaskCard::paintContent(QPainter& painter) {
    const double W = width();
    const double H = height();
    const QColor theme = themeQColor(module_->themeColor());
    const QColor primary = kit::toQColor(primaryTextColor());
    const QColor secondary = kit::toQColor(secondaryTextColor());
    const QColor tertiary = kit::toQColor(tertiaryTextColor());
    const QString name = qtText(module_->name());
    const auto dot = [&](double x, double y, const QColor& fill) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(QPointF(x + 3.5, y), 3.5, 3.5);
    };
    const auto drawLine = [&](const QString& text, const QFont& font, const QColor& color,
                              const QRectF& box, int flags, Qt::TextElideMode elide) {
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(
            box, flags,
            elide == Qt::ElideMiddle
                ? kit::elidedMiddle(text, font, static_cast<int>(box.width()))
                : QFontMetrics(font).elidedText(text, elide, static_cast<int>(box.width())));
    };
    // A result text of at most two lines that shrinks (to `minimumScale`) before it wraps.
    const auto drawResult = [&](const QString& text, double size, double minimumScale,
                                const QRectF& box, bool anchorBottom) -> double {
        QFont font = kit::systemFont(size, FontWeight::bold, FontDesign::rounded);
        double scale = 1;
        while (scale > minimumScale && QFontMetricsF(font).horizontalAdvance(text) > box.width()) {
            scale = std::max(minimumScale, scale - 0.04);
            font = kit::systemFont(size * scale, FontWeight::bold, FontDesign::rounded);
        }
        const QFontMetricsF metrics(font);
        const bool twoLines = metrics.horizontalAdvance(text) > box.width();
        const double height = metrics.height() * (twoLines ? 2 : 1);
        const QRectF area(box.left(), anchorBottom ? box.bottom() - height : box.top(), box.width(),
                          height);
        painter.setFont(font);
        painter.setPen(primary);
        painter.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
        return height;
    };
    const bool hero = role_ == SmartCareCardRole::hero;
    if (isRunningPhase(phase_)) {
        if (hero) {
            drawLine(qtText(heroTitle(module_->id(), phase_)),
                     kit::systemFont(36, FontWeight::bold), primary, QRectF(16, 34, W - 32, 48),
                     Qt::AlignHCenter | Qt::AlignTop, Qt::ElideRight);
        } else {
            QColor glow = withAlpha(theme, 0.7);
            kit::paintShadow(
                painter,
                [&] {
                    QPainterPath p;
                    p.addEllipse(QPointF(16 + 3.5, 16 + 10), 3.5, 3.5);
                    return p;
                }(),
                glow, 8, QPointF());
            dot(16, 16 + 10, theme);
            drawLine(name, kit::systemFont(16, FontWeight::semibold), primary,
                     QRectF(16 + 14, 16, W - 46, 20), Qt::AlignLeft | Qt::AlignVCenter,
                     Qt::ElideRight);
        }
        if (!mini_->isVisible() && !displayPath_.empty()) {
            const double size = hero ? 14 : 12;
            const QFont mono = kit::systemFont(size, FontWeight::medium, FontDesign::monospaced);
            const double bottom = hero ? 30 : 16;
            const double lineHeight = QFontMetricsF(mono).height();
            drawLine(qtText(displayPath_), mono,
                     hero ? kit::hexColor("153F2C", 0.88) : withAlpha(theme, 0.75),
                     QRectF(24, H - bottom - lineHeight, W - 48, lineHeight),
                     Qt::AlignHCenter | Qt::AlignVCenter, Qt::ElideMiddle);
        }
        return;
    }
    if (isWaitingPhase(phase_)) {
        const QFont nameFont = kit::systemFont(15, FontWeight::semibold);
        const QFont statusFont = kit::systemFont(12, FontWeight::medium);
        const bool failed = phase_ == SmartCareCardPhase::failed;
        const QString status = qtText(shortStatus(phase_));
        const double nameWidth = QFontMetricsF(nameFont).horizontalAdvance(name);
        const double symbolWidth = failed ? 15 + 7 : 0;
        // Whole pixels and a little slack, so the measured text is never cut.
        const double blockWidth = std::min(
            W - 32, std::ceil(std::max(nameWidth + symbolWidth,
                                       QFontMetricsF(statusFont).horizontalAdvance(status))) +
                        2);
        const double left = (W - blockWidth) / 2;
        const double nameHeight = QFontMetricsF(nameFont).height();
        if (failed) {
            kit::paintSymbol(painter, "exclamationmark.triangle.fill",
                             QRectF(left, 16, 15, nameHeight), 14, QColor(255, 149, 0, 204));
        }
        drawLine(name, nameFont, tertiary,
                 QRectF(left + symbolWidth, 16, blockWidth - symbolWidth, nameHeight),
                 Qt::AlignLeft | Qt::AlignVCenter, Qt::ElideRight);
        drawLine(status, statusFont, withAlpha(tertiary, tertiary.alphaF() * 0.75),
                 QRectF(left, 16 + nameHeight + 4, blockWidth, QFontMetricsF(statusFont).height()),
                 Qt::AlignLeft | Qt::AlignVCenter, Qt::ElideRight);
        return;
    }
    const bool compact = role_ == SmartCareCardRole::compact;
    const QFont statusFont = kit::systemFont(13, FontWeight::medium);
    const double statusHeight = QFontMetricsF(statusFont).height();
    const bool cleanWentWrong = phase_ == SmartCareCardPhase::done && cleanFailed(*module_);
    const QString status =
        qtText(cleanWentWrong ? failedCleanStatusLine(*module_) : statusLine(*module_, phase_));
    if (phase_ == SmartCareCardPhase::completed) {
        const QFont nameFont = kit::systemFont(16, FontWeight::semibold);
        kit::paintShadow(
            painter,
            [&] {
                QPainterPath p;
                p.addEllipse(QPointF(18 + 3.5, 18 + 10), 3.5, 3.5);
                return p;
            }(),
            withAlpha(theme, 0.52), 6, QPointF());
        dot(18, 18 + 10, withAlpha(theme, 0.82));
        drawLine(name, nameFont, secondary, QRectF(18 + 14, 18, W - 50, 20),
                 Qt::AlignLeft | Qt::AlignVCenter, Qt::ElideRight);
        const double resultTop = 18 + 20;
        const double used = drawResult(qtText(resultLine(*module_)), compact ? 27 : 31, 0.72,
                                       QRectF(18, resultTop, W - 36, H), false);
        drawLine(status, statusFont, withAlpha(secondary, secondary.alphaF() * 0.78),
                 QRectF(18, resultTop + used + 4, W - 36, statusHeight),
                 Qt::AlignLeft | Qt::AlignVCenter, Qt::ElideRight);
        return;
    }
    // Result phases: the header, then the footer at the bottom.
    const QFont nameFont = kit::systemFont(16, FontWeight::semibold);
    if (phase_ == SmartCareCardPhase::done) {
        if (cleanWentWrong) {
            kit::paintSymbol(painter, "exclamationmark.triangle.fill", QRectF(18, 18, 18, 18), 16,
                             QColor(255, 149, 0));
        } else if (cleanWasDryRun(*module_)) {
            kit::paintSymbol(painter, "info.circle.fill", QRectF(18, 18, 18, 18), 17, secondary);
        } else {
            kit::paintSymbol(painter, "checkmark.circle.fill", QRectF(18, 18, 18, 18), 17,
                             QColor(52, 199, 89));
        }
    }
    drawLine(name, nameFont, primary, QRectF(18 + 18 + 8, 18, W - 62, 18 + 1),
             Qt::AlignLeft | Qt::AlignVCenter, Qt::ElideRight);
    const double trailing = viewButton_->isVisible() ? viewButton_->width() + 8 : 0;
    const double footerBottom = H - 18;
    const QRectF statusBox(18, footerBottom - statusHeight, W - 36 - trailing, statusHeight);
    drawLine(status, statusFont, withAlpha(secondary, secondary.alphaF() * 0.78), statusBox,
             Qt::AlignLeft | Qt::AlignVCenter, Qt::ElideRight);
    drawResult(qtText(resultLine(*module_)), compact ? 26 : 30, 0.75,
               QRectF(18, 18 + 30, W - 36 - trailing, statusBox.top() - 2 - (18 + 30)), true);
}

}  // namespace brivane::smartcare::ui
