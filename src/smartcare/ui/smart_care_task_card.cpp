#include "smartcare/ui/smart_care_task_card.h"

#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "app/core/theme_color.h"
#include "app/kit/animated_value.h"
#include "app/kit/disk_text.h"
#include "app/kit/frame_clock.h"
#include "app/kit/hover_state.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/painting.h"
#include "app/kit/symbols.h"
#include "app/shell/ui/shell_widgets.h"
#include "smartcare/ui/smart_care_card_parts.h"
#include "smartcare/ui/smart_care_running_frames.h"
#include "smartcare/ui/smart_care_screen_blend.h"

namespace brivane::smartcare::ui {

namespace {

using kit::qtText;
using kit::white;

constexpr double kTaskCardRadius = 10;
// The glows are soft all over, so one frame of them is worked out at this fraction of the
// card's size and laid down scaled up.
constexpr double kGlowScale = 0.25;
// A running card's band and glows are drawn for sizes in steps of this many points and
// scaled to the size between, so a card that grows or shrinks redraws them only now and
// then.
constexpr double kSpriteStep = 8;
// A blur reaches this many radii beyond its shape.
constexpr double kBlurReach = 1.5;

QColor clear() {
    return QColor(0, 0, 0, 0);
}

QColor withAlpha(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

QImage transparentImage(QSizeF logical, double ratio) {
    QImage image(std::max(1, static_cast<int>(std::ceil(logical.width() * ratio))),
                 std::max(1, static_cast<int>(std::ceil(logical.height() * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

QSizeF logicalSize(const QImage& image) {
    return QSizeF(image.size()) / image.devicePixelRatio();
}

// Blurs an image drawn at `ratio` by a radius in points, keeping its ratio.
QImage blurredAt(const QImage& image, double radius, double ratio) {
    QImage result = kit::blurred(image, radius * ratio);
    result.setDevicePixelRatio(ratio);
    return result;
}

// The gentlest softening, too small for a box blur: each pixel shares a little with its
// neighbours, as a Gaussian of that deviation does.
QImage softened(const QImage& image, double radius) {
    if (radius <= 0) {
        return image;
    }
    const float side = std::exp(static_cast<float>(-1.0 / (2 * radius * radius)));
    const float middle = 1 / (1 + 2 * side);
    const float edge = side * middle;
    QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out = source;
    const int w = source.width();
    const int h = source.height();
    const auto mixLine = [&](auto at, int length, auto put) {
        for (int i = 0; i < length; ++i) {
            const QRgb a = at(std::max(i - 1, 0));
            const QRgb b = at(i);
            const QRgb c = at(std::min(i + 1, length - 1));
            const auto mix = [&](int (*channel)(QRgb)) {
                return std::clamp(static_cast<int>(channel(a) * edge + channel(b) * middle +
                                                   channel(c) * edge + 0.5f),
                                  0, 255);
            };
            put(i, qRgba(mix(qRed), mix(qGreen), mix(qBlue), mix(qAlpha)));
        }
    };
    for (int y = 0; y < h; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        mixLine([&](int x) { return in[x]; }, w, [&](int x, QRgb v) { line[x] = v; });
    }
    source = out;
    for (int x = 0; x < w; ++x) {
        mixLine([&](int y) { return reinterpret_cast<const QRgb*>(source.constScanLine(y))[x]; }, h,
                [&](int y, QRgb v) { reinterpret_cast<QRgb*>(out.scanLine(y))[x] = v; });
    }
    out.setDevicePixelRatio(image.devicePixelRatio());
    return out;
}

QImage greyed(const QImage& image) {
    QImage grey = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < grey.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x) {
            const int g = qGray(line[x]);
            line[x] = qRgba(g, g, g, qAlpha(line[x]));
        }
    }
    grey.setDevicePixelRatio(image.devicePixelRatio());
    return grey;
}

// An ellipse of `size` filled by `fill`, blurred by `blur`, centred in its picture.
QImage softEllipse(QSizeF size, const QBrush& fill, double blur, double ratio) {
    const double margin = std::ceil(blur * kBlurReach);
    QImage image = transparentImage(size + QSizeF(2 * margin, 2 * margin), ratio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.translate(margin + size.width() / 2, margin + size.height() / 2);
    painter.setBrush(fill);
    painter.drawEllipse(QPointF(0, 0), size.width() / 2, size.height() / 2);
    painter.end();
    return blurredAt(image, blur, ratio);
}

// Draws a picture with its centre at the painter's origin.
void drawCentred(QPainter& painter, const QImage& image, double scale = 1) {
    const QSizeF size = logicalSize(image) * scale;
    painter.drawImage(QRectF(-size.width() / 2, -size.height() / 2, size.width(), size.height()),
                      image);
}

// The point of a picture that goes on the spot it is drawn around, at a whole device pixel.
QPointF pivot(const QImage& image) {
    return QPointF(image.width() / 2, image.height() / 2) / image.devicePixelRatio();
}

// Where two pictures of a card differ, on it: a rectangle for each few rows, a pixel of the
// picture wider all round (the smoothing of a small picture's scaling). `scale` is the
// picture's pixels to a point.
QRegion pictureChange(const QImage& before, const QImage& after, double scale, const QRect& card) {
    if (before.size() != after.size()) {
        return card;
    }
    constexpr int kRows = 6;
    QRegion changed;
    for (int top = 0; top < after.height(); top += kRows) {
        int left = after.width();
        int right = -1;
        for (int y = top; y < std::min(top + kRows, after.height()); ++y) {
            const auto* a = reinterpret_cast<const QRgb*>(before.constScanLine(y));
            const auto* b = reinterpret_cast<const QRgb*>(after.constScanLine(y));
            int x = 0;
            while (x < after.width() && a[x] == b[x]) {
                ++x;
            }
            if (x == after.width()) {
                continue;
            }
            int last = after.width() - 1;
            while (a[last] == b[last]) {
                --last;
            }
            left = std::min(left, x);
            right = std::max(right, last);
        }
        if (right >= 0) {
            const int bottom = std::min(top + kRows, after.height());
            changed += QRect(QPoint(static_cast<int>(std::floor((left - 1) / scale)),
                                    static_cast<int>(std::floor((top - 1) / scale))),
                             QPoint(static_cast<int>(std::ceil((right + 2) / scale)),
                                    static_cast<int>(std::ceil((bottom + 1) / scale)))) &
                       card;
        }
    }
    return changed;
}

// The device pixels of an image that are not fully clear.
QRect opaqueArea(const QImage& image) {
    QRect area;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int left = 0;
        while (left < image.width() && qAlpha(line[left]) == 0) {
            ++left;
        }
        if (left == image.width()) {
            continue;
        }
        int right = image.width() - 1;
        while (qAlpha(line[right]) == 0) {
            --right;
        }
        area |= QRect(left, y, right - left + 1, 1);
    }
    return area;
}

// Draws `text` in `box` on at most `maxLines` lines (see wrappedLines); gives the height
// used.
double drawWrapped(QPainter& painter, const QString& text, const QFont& font, const QColor& color,
                   const QRectF& box, int maxLines, Qt::Alignment horizontal, bool measureOnly) {
    const QFontMetricsF metrics(font);
    const QStringList lines = wrappedLines(text, font, box.width(), maxLines);
    if (!measureOnly) {
        painter.setFont(font);
        painter.setPen(color);
        double y = box.top();
        for (const QString& line : lines) {
            painter.drawText(QRectF(box.left(), y, box.width(), metrics.height()),
                             horizontal | Qt::AlignVCenter, line);
            y += metrics.height();
        }
    }
    return metrics.height() * static_cast<double>(lines.size());
}

}  // namespace

SmartCareTaskCard::SmartCareTaskCard(AnyScannerModulePtr module,
                                     std::function<void()> onOpenDetails, QWidget* parent)
    : QWidget(parent),
      module_(std::move(module)),
      onOpenDetails_(std::move(onOpenDetails)),
      bobPhase_(illustrationPhase(module_->id())),
      opacity_(new kit::AnimatedValue(this, cardOpacity(phase_))),
      hover_(new kit::HoverState(this, Animation::easeOut(0.2))),
      transition_(new kit::AnimatedValue(this, 1)) {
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
    connect(opacity_, &kit::AnimatedValue::changed, this, [this] {
        updateWhole();
        emit surfaceOpacityChanged();
    });
    connect(hover_, &kit::HoverState::changed, this, [this] { updateWhole(); });
    connect(transition_, &kit::AnimatedValue::changed, this, [this] {
        const double p = transition_->value();
        checkBox_->setFade(p);
        viewButton_->setFade(p);
        if (p >= 1) {
            leaving_ = QImage();
        }
        updateWhole();
    });
    // The path line gives way to the strip and comes back as the strip leaves.
    connect(mini_, &CleaningMiniProgressCard::presenceChanged, this,
            [this] { invalidateContent(); });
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

double SmartCareTaskCard::layoutTransition() const {
    return transition_->value();
}

std::size_t SmartCareTaskCard::cachedPictureBytes() const {
    std::size_t bytes = 0;
    const auto add = [&](const QImage& image) {
        bytes += static_cast<std::size_t>(image.sizeInBytes());
    };
    for (const QImage* image :
         {&surface_,        &content_,           &leaving_,         &outline_,
          &sprites_.halo,   &sprites_.haloCore,  &sprites_.picture, &sprites_.shadow,
          &sprites_.glow,   &running_.band,      &running_.glowA,   &running_.glowB,
          &running_.streak, &running_.base,      &running_.light,   &running_.lightUp,
          &running_.lit,    &running_.bandLight, &running_.frame,   &running_.shape,
          &running_.cover}) {
        add(*image);
    }
    for (const auto* pictures : {&sprites_.turned, &sprites_.turnedShadows}) {
        for (const auto& [step, image] : *pictures) {
            add(image);
        }
    }
    return bytes;
}

void SmartCareTaskCard::update(SmartCareCardRole role, SmartCareCardPhase phase,
                               const std::string& displayPath) {
    const bool wasRunning = isRunningPhase(phase_);
    const SmartCareCardLayout layout = cardLayout(phase);
    if (layout != layout_ && isVisible() && !content_.isNull()) {
        // The old texts as they were drawn, with the buttons that go with them.
        if (contentStale_) {
            renderContent(content_);
        }
        leaving_ = content_;
        leavingLayout_ = layout_;
        QPainter painter(&leaving_);
        for (QWidget* child :
             {static_cast<QWidget*>(checkBox_), static_cast<QWidget*>(viewButton_)}) {
            if (child->isVisible()) {
                child->render(&painter, child->pos(), QRegion(), QWidget::DrawChildren);
            }
        }
        painter.end();
        transition_->setValue(0);
        transition_->animateTo(1, Animation::springWith(0.5, 0.82));
    }
    layout_ = layout;
    if (phase != phase_) {
        opacity_->animateTo(cardOpacity(phase), Animation::springWith(0.5, 0.82));
    }
    if (isRunningPhase(phase) && !wasRunning) {
        bandStart_ = kit::FrameClock::shared().now();
    }
    if (wasRunning && !isRunningPhase(phase)) {
        running_ = RunningSprites{};  // several card-sized layers, made again when it runs
    }
    const bool restyled = phase != phase_ || role != role_;
    if (restyled) {
        surfaceStale_ = true;
        shown_.valid = false;
        restingPosed_ = false;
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
    subscribeFrames();
    if (restyled || !refreshContent()) {
        invalidateContent();
    }
}

bool SmartCareTaskCard::refreshContent() {
    // The scanner publishes many times a second, mostly a new path for the running card:
    // the texts are drawn again and only what they changed is repainted.
    const double ratio = devicePixelRatioF();
    if (!isVisible() || contentStale_ || content_.isNull() || transition_->value() < 1 ||
        content_.size() != newLayer().size() || content_.devicePixelRatio() != ratio) {
        return false;
    }
    const bool running = isRunningPhase(phase_);
    if (running && (!shown_.valid || running_.frame.size() != content_.size())) {
        return false;
    }
    const QImage before = content_;
    renderContent(content_);
    const QRegion changed = pictureChange(before, content_, ratio, rect());
    if (changed.isEmpty()) {
        return true;
    }
    if (running) {
        composeRunning(changed);
        composed_ += changed;
    }
    QWidget::update(changed);
    return true;
}

void SmartCareTaskCard::invalidateContent() {
    contentStale_ = true;
    updateWhole();
}

void SmartCareTaskCard::updateWhole() {
    // A running card composes the whole of itself again.
    composed_ = QRegion();
    QWidget::update();
}

void SmartCareTaskCard::subscribeFrames() {
    const double interval = cardFrameInterval(phase_);
    if (frames_ != 0 && interval == frameInterval_) {
        return;
    }
    kit::FrameClock::shared().unsubscribe(frames_);
    frameInterval_ = interval;
    frames_ = kit::FrameClock::shared().subscribe(
        this, [this](double now) { frame(now); }, interval);
}

void SmartCareTaskCard::frame(double now) {
    if (isRunningPhase(phase_)) {
        runningFrame(now);
        return;
    }
    const double S = illustrationSize(role_, phase_, width(), height());
    const bool made = S > 0 && renderSprites(S);
    if (!made && restingPosed_ && fitsSprites() &&
        illustrationMotion(phase_, now, 0).pulse == sprites_.pulse) {
        // Laid down at whole pixels from steps of its rock: drawn again only once the
        // picture has moved a pixel or turned a step, where it was and is.
        const IllustrationPose pose = illustrationPose(now);
        if (pose != shown_.pose) {
            const QRegion changed = poseChange(shown_.pose, pose);
            shown_.pose = pose;
            lastFrame_ = changed;
            ++framesDrawn_;
            const double opacity = opacity_->value();
            const bool painted = straight_.paint(changed, [&](QPainter& painter, const QRect& area) {
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.setOpacity(opacity);
                paintPieces(painter, area, now);
            });
            if (!painted) {
                QWidget::update(changed);
            }
        }
        return;
    }
    restingPosed_ = S > 0 && fitsSprites();
    if (restingPosed_) {
        shown_.pose = illustrationPose(now);
    }
    // Only where the picture was and is now.
    const QRect area = illustrationArea(now).toAlignedRect().intersected(rect());
    lastFrame_ = QRegion(area).united(lastIllustration_);
    ++framesDrawn_;
    QWidget::update(lastFrame_);
    lastIllustration_ = area;
}

QRectF SmartCareTaskCard::illustrationArea(double t) const {
    const double W = width();
    const double H = height();
    const double S = illustrationSize(role_, phase_, W, H);
    if (S <= 0) {
        return {};
    }
    const IllustrationMotion motion = illustrationMotion(phase_, t, bobPhase_);
    const IllustrationOffset offset = illustrationOffset(role_, phase_, W, H, S, motion.bob);
    const IllustrationStyle style = illustrationStyle(phase_);
    const bool running = isRunningPhase(phase_);
    const double haloBlur = (running ? 20 : 15) * kBlurReach;
    const double halfWidth =
        std::max({S * 1.78 * motion.pulse / 2 + haloBlur, S * 0.52 + 22 * kBlurReach,
                  S * 0.71 + style.shadowRadius * kBlurReach});
    const double halfHeight =
        std::max({S * 1.34 * motion.pulse / 2 + haloBlur, S * 0.58 + 22 * kBlurReach,
                  S * 0.71 + style.shadowRadius * kBlurReach + 14});
    return {W / 2 + offset.x - halfWidth, H / 2 + offset.y - halfHeight, 2 * halfWidth,
            2 * halfHeight};
}

void SmartCareTaskCard::resizeEvent(QResizeEvent*) {
    // The leaving texts keep the size they were drawn at while the card grows or shrinks.
    surfaceStale_ = true;
    contentStale_ = true;
    shown_.valid = false;
    restingPosed_ = false;
    placeChildren();
}

void SmartCareTaskCard::placeChildren() {
    checkBox_->move(18, 18 + 1);
    viewButton_->move(width() - 18 - viewButton_->width(), height() - 18 - viewButton_->height());
    const int miniHeight = 52;
    mini_->setGeometry(28, height() - 28 - miniHeight, std::max(0, width() - 56), miniHeight);
}

QImage SmartCareTaskCard::newLayer() const {
    return transparentImage(QSizeF(size()), devicePixelRatioF());
}

void SmartCareTaskCard::renderSurface() {
    surface_ = newLayer();
    QPainter painter(&surface_);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card(rect());
    const double W = card.width();
    const double H = card.height();
    painter.setClipPath(kit::continuousRoundedRect(card, kTaskCardRadius));
    paintGlassCardBackground(painter, card);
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
    if (isRunningPhase(phase_) && H > 0) {
        const double sheen = H * 0.82;
        QLinearGradient sheenGradient(0, H - sheen, 0, H);
        sheenGradient.setStops({{0, clear()},
                                {1.0 / 3, withAlpha(theme, 0.2)},
                                {2.0 / 3, white(0.08)},
                                {1, withAlpha(theme, 0.28)}});
        painter.fillRect(QRectF(0, H - sheen, W, sheen), sheenGradient);
    }
    painter.end();
    if (isRunningPhase(phase_)) {
        // What a running card composes itself is cut to its corners by this.
        running_.shape = newLayer();
        QPainter shape(&running_.shape);
        shape.setRenderHint(QPainter::Antialiasing);
        shape.fillPath(kit::continuousRoundedRect(card, kTaskCardRadius), Qt::black);
    }
    surfaceStale_ = false;
}

bool SmartCareTaskCard::renderSprites(double size) {
    // At the size drawn, so a frame only moves them: a scaled draw costs a smooth scaling
    // of the whole picture each time.
    const double step = std::max(1.0, std::round(size * 2) / 2);
    const double pulse = isRunningPhase(phase_) ? 1 : illustrationMotion(phase_, 0, 0).pulse;
    const double ratio = devicePixelRatioF();
    const bool running = isRunningPhase(phase_);
    const bool grey = illustrationIsGrey(phase_, module_->isSelectedForClean());
    const IllustrationStyle style = illustrationStyle(phase_);
    const double iconBlur = illustrationIconBlur(phase_);
    // Numbers, not text: every paint of the picture asks.
    const std::vector<double> key{step,
                                  ratio,
                                  pulse,
                                  running ? 1.0 : 0.0,
                                  grey ? 1.0 : 0.0,
                                  style.g1,
                                  style.shadowOpacity,
                                  style.shadowRadius,
                                  iconBlur};
    if (key == sprites_.key) {
        return false;
    }
    const double S = step;
    const QColor theme = themeQColor(module_->themeColor());
    sprites_.key = key;
    sprites_.size = S;
    sprites_.pulse = pulse;
    const QSizeF outer(S * 1.78 * pulse, S * 1.34 * pulse);
    sprites_.halo = softEllipse(
        outer,
        kit::radialGradient(
            QPointF(0, 0), 0, S * 0.95 * pulse,
            {{0, withAlpha(theme, style.g1)}, {0.5, withAlpha(theme, style.g2)}, {1, clear()}}),
        running ? 20 : 15, ratio);
    // The two inner ellipses, each blurred by its own radius, in one picture centred on the
    // picture's centre.
    const double coreMargin = std::ceil(22 * kBlurReach);
    const QSizeF core(2 * (S * 0.52 + coreMargin), 2 * (S * 0.58 + coreMargin));
    sprites_.haloCore = transparentImage(core, ratio);
    {
        QPainter painter(&sprites_.haloCore);
        painter.translate(core.width() / 2, core.height() / 2);
        painter.save();
        painter.translate(0, S * 0.22);
        drawCentred(painter, softEllipse(QSizeF(S * 1.04, S * 0.72), withAlpha(theme, style.g3),
                                         running ? 22 : 16, ratio));
        painter.restore();
        painter.translate(-S * 0.16, -S * 0.2);
        drawCentred(painter, softEllipse(QSizeF(S * 0.72, S * 0.28), white(style.g4), 14, ratio));
    }
    const QSize pixels(static_cast<int>(std::ceil(S * ratio)),
                       static_cast<int>(std::ceil(S * ratio)));
    QImage picture = shell::ui::illustration(module_->iconName(), pixels)
                         .toImage()
                         .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    if (grey) {
        picture = greyed(picture);
    }
    sprites_.picture = softened(picture, iconBlur * ratio);
    // The shadow takes the picture's own outline.
    const double shadowMargin = std::ceil(style.shadowRadius * kBlurReach);
    QImage shape =
        transparentImage(QSizeF(S, S) + QSizeF(2 * shadowMargin, 2 * shadowMargin), ratio);
    {
        QPainter painter(&shape);
        painter.drawImage(QPointF(shadowMargin, shadowMargin), sprites_.picture);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRectF(QPointF(), logicalSize(shape)),
                         withAlpha(theme, style.shadowOpacity));
    }
    sprites_.shadow = blurredAt(shape, style.shadowRadius, ratio);
    sprites_.turned.clear();
    sprites_.turnedAreas.clear();
    sprites_.turnedShadows.clear();
    sprites_.shadowAreas.clear();
    sprites_.glow = QImage();
    // Steps of the rock that move the picture's corners half a point.
    constexpr double kDegreesPerRadian = 57.29577951308232;
    sprites_.turnStep = 0.5 / (S * 0.71) * kDegreesPerRadian;
    // The shadow is blurred by many points: four times coarser steps of its turn show nowhere.
    sprites_.shadowTurnStep = 4 * sprites_.turnStep;
    if (!running) {
        sprites_.glow = glowPicture(1);
    }
    return true;
}

QImage SmartCareTaskCard::glowPicture(double haloScale) const {
    const QSizeF halo = logicalSize(sprites_.halo) * haloScale;
    const QSizeF haloCore = logicalSize(sprites_.haloCore);
    QImage glow = transparentImage(QSizeF(std::max(halo.width(), haloCore.width()) + 2,
                                          std::max(halo.height(), haloCore.height()) + 2),
                                   sprites_.halo.devicePixelRatio());
    QPainter painter(&glow);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(illustrationStyle(phase_).opacity);
    painter.setCompositionMode(QPainter::CompositionMode_Screen);
    painter.translate(pivot(glow));
    drawCentred(painter, sprites_.halo, haloScale);
    drawCentred(painter, sprites_.haloCore);
    return glow;
}

const QImage& SmartCareTaskCard::turnedPicture(int step) {
    const auto found = sprites_.turned.find(step);
    if (found != sprites_.turned.end()) {
        return found->second;
    }
    // The shadow lies 5 below the picture, and both turn about the picture's centre, unless
    // the shadow stays put under a bobbing picture (turnedShadow).
    const IllustrationStyle style = illustrationStyle(phase_);
    constexpr double kShadowDrop = 5;
    const QSizeF shadow = logicalSize(sprites_.shadow);
    const QSizeF picture = logicalSize(sprites_.picture);
    const double half = style.shadowFollowsBob
                            ? std::hypot(picture.width(), picture.height()) / 2 + 2
                            : std::max(shadow.width(), shadow.height()) / 2 + kShadowDrop + 4;
    QImage image =
        transparentImage(QSizeF(2 * half, 2 * half), sprites_.picture.devicePixelRatio());
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(style.opacity);
    painter.translate(pivot(image));
    painter.rotate(step * sprites_.turnStep);
    if (!style.shadowFollowsBob) {
        painter.save();
        painter.translate(0, kShadowDrop);
        drawCentred(painter, sprites_.shadow);
        painter.restore();
    }
    drawCentred(painter, sprites_.picture);
    painter.end();
    sprites_.turnedAreas[step] = opaqueArea(image);
    return sprites_.turned.emplace(step, std::move(image)).first->second;
}

const QImage& SmartCareTaskCard::turnedShadow(int step) {
    const auto found = sprites_.turnedShadows.find(step);
    if (found != sprites_.turnedShadows.end()) {
        return found->second;
    }
    const QSizeF shadow = logicalSize(sprites_.shadow);
    const double half = std::hypot(shadow.width(), shadow.height()) / 2 + 2;
    QImage image = transparentImage(QSizeF(2 * half, 2 * half), sprites_.shadow.devicePixelRatio());
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(illustrationStyle(phase_).opacity);
    painter.translate(pivot(image));
    painter.rotate(step * sprites_.shadowTurnStep);
    drawCentred(painter, sprites_.shadow);
    painter.end();
    sprites_.shadowAreas[step] = opaqueArea(image);
    return sprites_.turnedShadows.emplace(step, std::move(image)).first->second;
}

SmartCareTaskCard::IllustrationPose SmartCareTaskCard::illustrationPose(double t) {
    const double W = width();
    const double H = height();
    const double S = illustrationSize(role_, phase_, W, H);
    const IllustrationMotion motion = illustrationMotion(phase_, t, bobPhase_);
    const IllustrationOffset offset = illustrationOffset(role_, phase_, W, H, S, motion.bob);
    const double ratio = devicePixelRatioF();
    const auto onPixel = [ratio](const QPointF& at) {
        return QPoint(static_cast<int>(std::lround(at.x() * ratio)),
                      static_cast<int>(std::lround(at.y() * ratio)));
    };
    const QPointF centre(W / 2 + offset.x, H / 2 + offset.y);
    IllustrationPose pose;
    pose.centre = onPixel(centre);
    pose.turn = static_cast<int>(std::lround(motion.wobble / sprites_.turnStep));
    if (illustrationStyle(phase_).shadowFollowsBob) {
        // Turned with the picture about its centre, but its drop takes back the bob.
        constexpr double kRadiansPerDegree = 0.017453292519943295;
        const double turn = motion.wobble * kRadiansPerDegree;
        const double drop = 9 - motion.bob;
        pose.shadow = static_cast<int>(std::lround(motion.wobble / sprites_.shadowTurnStep));
        pose.shadowCentre =
            onPixel(centre + QPointF(-std::sin(turn) * drop, std::cos(turn) * drop));
    }
    return pose;
}

QRegion SmartCareTaskCard::poseChange(const IllustrationPose& from, const IllustrationPose& to) {
    // Where each picture that moved or turned covers the card, before and after.
    const double ratio = devicePixelRatioF();
    const auto area = [ratio](const QImage& image, const QRect& covered, const QPoint& centre) {
        const QRect device =
            covered.translated(centre - QPoint(image.width() / 2, image.height() / 2));
        return QRectF(QPointF(device.topLeft()) / ratio, QSizeF(device.size()) / ratio)
            .toAlignedRect();
    };
    QRegion changed;
    if (!isRunningPhase(phase_) && !sprites_.glow.isNull() && from.centre != to.centre) {
        for (const IllustrationPose* pose : {&from, &to}) {
            changed += area(sprites_.glow, sprites_.glow.rect(), pose->centre);
        }
    }
    if (from.turn != to.turn || from.centre != to.centre) {
        for (const IllustrationPose* pose : {&from, &to}) {
            const QImage& picture = turnedPicture(pose->turn);
            changed += area(picture, sprites_.turnedAreas[pose->turn], pose->centre);
        }
    }
    if (illustrationStyle(phase_).shadowFollowsBob &&
        (from.shadow != to.shadow || from.shadowCentre != to.shadowCentre)) {
        for (const IllustrationPose* pose : {&from, &to}) {
            const QImage& shadow = turnedShadow(pose->shadow);
            changed += area(shadow, sprites_.shadowAreas[pose->shadow], pose->shadowCentre);
        }
    }
    return changed & rect();
}

void SmartCareTaskCard::paintCachedIllustration(QPainter& painter, const QRect& area,
                                                const IllustrationPose& pose, bool clippedToArea) {
    const double ratio = devicePixelRatioF();
    const auto at = [ratio](const QImage& image, const QPoint& centre) {
        return QPointF(centre) / ratio - pivot(image);
    };
    if (!isRunningPhase(phase_)) {
        const QImage& glow = sprites_.glow;
        const QRectF glowArea(at(glow, pose.centre), logicalSize(glow));
        const QRectF screened = glowArea.intersected(area);
        if (!clippedToArea || !screenOntoImage(painter, glow, glowArea.topLeft(), screened)) {
            kit::paintScreenBlended(painter, [&](QPainter& p) {
                kit::drawInBands(p, screened, [&] { p.drawImage(glowArea.topLeft(), glow); });
            });
        }
    }
    const QImage* shadow =
        illustrationStyle(phase_).shadowFollowsBob ? &turnedShadow(pose.shadow) : nullptr;
    const QImage& picture = turnedPicture(pose.turn);
    kit::drawInBands(painter, QRectF(area), [&] {
        if (shadow != nullptr) {
            painter.drawImage(at(*shadow, pose.shadowCentre), *shadow);
        }
        painter.drawImage(at(picture, pose.centre), picture);
    });
}

bool SmartCareTaskCard::renderRunningSprites() {
    const double W = std::ceil(width() / kSpriteStep) * kSpriteStep;
    const double H = std::ceil(height() / kSpriteStep) * kSpriteStep;
    const bool hero = role_ == SmartCareCardRole::hero;
    const std::vector<double> key{W, H, hero ? 1.0 : 0.0};
    if (W <= 0 || H <= 0 || key == running_.key) {
        return false;
    }
    running_.key = key;
    const QColor theme = themeQColor(module_->themeColor());
    const double k = kGlowScale;
    // The band, at the glows' resolution: it is as soft as they are.
    {
        const double bandHeight = hero ? 128 : 96;
        const double blur = hero ? 18 : 14;
        const QSizeF band(W * 1.35 * k, bandHeight * k);
        const double margin = std::ceil(blur * k * kBlurReach);
        QImage image = transparentImage(band + QSizeF(2 * margin, 2 * margin), 1);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient across(margin, 0, margin + band.width(), 0);
        across.setStops({{0, clear()},
                         {0.25, withAlpha(theme, 0.16)},
                         {0.5, white(0.16)},
                         {0.75, withAlpha(theme, 0.24)},
                         {1, clear()}});
        painter.fillPath(kit::continuousRoundedRect(QRectF(QPointF(margin, margin), band), 80 * k),
                         across);
        painter.end();
        running_.band = kit::blurred(image, blur * k);
    }
    const auto glow = [&](double w, double h, const QGradientStops& stops) {
        const double radius = 0.58 * std::max(w, h) * k;
        return softEllipse(QSizeF(w * k, h * k),
                           kit::radialGradient(QPointF(0, 0), 0, radius, stops), 28 * k, 1);
    };
    running_.glowA = glow(W * 0.92, H * 0.62,
                          {{0, white(0.1764)},
                           {1.0 / 3, withAlpha(theme, 0.42)},
                           {2.0 / 3, withAlpha(theme, 0.231)},
                           {1, clear()}});
    running_.glowB = glow(W * 0.74, H * 0.5,
                          {{0, white(0.1428)},
                           {1.0 / 3, withAlpha(theme, 0.34)},
                           {2.0 / 3, withAlpha(theme, 0.187)},
                           {1, clear()}});
    {
        const double streakHeight = std::max(52.0, H * 0.18) * k;
        const QSizeF streak(W * 0.92 * k, streakHeight);
        const double margin = std::ceil(22 * k * kBlurReach);
        QImage image = transparentImage(streak + QSizeF(2 * margin, 2 * margin), 1);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient across(margin, 0, margin + streak.width(), 0);
        across.setStops({{0, clear()},
                         {0.25, white(0.12)},
                         {0.5, withAlpha(theme, 0.38)},
                         {0.75, white(0.1)},
                         {1, clear()}});
        painter.fillPath(
            kit::continuousRoundedRect(QRectF(QPointF(margin, margin), streak), streakHeight / 2),
            across);
        painter.end();
        running_.streak = kit::blurred(image, 22 * k);
    }
    {
        const double baseHeight = H * 0.46 * k;
        const double margin = std::ceil(20 * k * kBlurReach);
        QImage image = transparentImage(QSizeF(W * k + 2 * margin, baseHeight + 2 * margin), 1);
        QPainter painter(&image);
        QLinearGradient down(0, margin, 0, margin + baseHeight);
        down.setStops({{0, clear()},
                       {1.0 / 3, withAlpha(theme, 0.16)},
                       {2.0 / 3, withAlpha(theme, 0.34)},
                       {1, white(0.1)}});
        painter.fillRect(QRectF(0, margin, W * k + 2 * margin, baseHeight), down);
        painter.end();
        running_.base = kit::blurred(image, 20 * k);
    }
    return true;
}

SmartCareTaskCard::HaloPlacement SmartCareTaskCard::haloPlacement(double t) const {
    const double W = width();
    const double H = height();
    const double S = illustrationSize(role_, phase_, W, H);
    if (S <= 0 || sprites_.halo.isNull()) {
        return {};
    }
    const IllustrationMotion motion = illustrationMotion(phase_, t, bobPhase_);
    const IllustrationOffset offset = illustrationOffset(role_, phase_, W, H, S, motion.bob);
    const double f = std::abs(S / sprites_.size - 1) < 0.01 ? 1 : S / sprites_.size;
    return {true, QPointF(W / 2 + offset.x, H / 2 + offset.y), f * motion.pulse / sprites_.pulse,
            f};
}

QRect SmartCareTaskCard::haloPatch(double from, double to) const {
    // Where the halo lies at either moment, on the light's small pixels, and one more all
    // round for the smoothing of its scaling.
    QRectF covered;
    for (const double t : {from, to}) {
        const HaloPlacement halo = haloPlacement(t);
        if (halo.drawn) {
            const QSizeF outer = logicalSize(sprites_.halo) * halo.scale;
            const QSizeF core = logicalSize(sprites_.haloCore) * halo.coreScale;
            const QSizeF half = outer.expandedTo(core) / 2;
            covered |= QRectF(halo.centre - QPointF(half.width(), half.height()), 2 * half);
        }
    }
    const double k = kGlowScale;
    const QRectF small(covered.topLeft() * k, covered.size() * k);
    return small.toAlignedRect().adjusted(-1, -1, 1, 1) & QRect(QPoint(), lightSize());
}

QSize SmartCareTaskCard::lightSize() const {
    return {std::max(1, static_cast<int>(std::ceil(width() * kGlowScale))),
            std::max(1, static_cast<int>(std::ceil(height() * kGlowScale)))};
}

void SmartCareTaskCard::renderLight(double glowMoment, double haloMoment, const QRect& area) {
    // The glows of their moment, small and faded towards the top, with the picture's halo of
    // its own screened onto them: it is as soft as they are, and screened just after them.
    // Drawn within `area` of the small picture only.
    const double W = width();
    const double H = height();
    const double k = kGlowScale;
    const QSize small = lightSize();
    QImage& light = running_.light;
    if (light.size() != small) {
        light = QImage(small, QImage::Format_ARGB32_Premultiplied);
    }
    QPainter layer(&light);
    layer.setClipRect(area);
    layer.setCompositionMode(QPainter::CompositionMode_Source);
    layer.fillRect(area, Qt::transparent);
    layer.setCompositionMode(QPainter::CompositionMode_SourceOver);
    layer.setRenderHint(QPainter::SmoothPixmapTransform);
    layer.scale(k, k);
    const QSizeF base = logicalSize(running_.base) / k;
    layer.drawImage(QRectF(W / 2 - base.width() / 2, H - H * 0.46 - (base.height() - H * 0.46) / 2,
                           base.width(), base.height()),
                    running_.base);
    const auto placed = glowPlacements(glowMoment, W, H);
    const QImage* pictures[] = {&running_.glowA, &running_.glowB, &running_.streak};
    for (std::size_t i = 0; i < placed.size(); ++i) {
        layer.save();
        layer.translate(placed[i].x, placed[i].y);
        layer.rotate(placed[i].degrees);
        drawCentred(layer, *pictures[i], placed[i].scale / k);
        layer.restore();
    }
    layer.resetTransform();
    QLinearGradient mask(0, 0, 0, small.height());
    for (const GlowMaskStop& stop : scanGlowMask()) {
        mask.setColorAt(stop.at,
                        QColor(0, 0, 0, static_cast<int>(std::lround(stop.opacity * 255))));
    }
    layer.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    layer.fillRect(QRect(QPoint(), small), mask);
    const HaloPlacement halo = haloPlacement(haloMoment);
    if (!halo.drawn) {
        return;
    }
    layer.setCompositionMode(QPainter::CompositionMode_Screen);
    layer.setOpacity(illustrationStyle(phase_).opacity);
    layer.scale(k, k);
    layer.translate(halo.centre);
    drawCentred(layer, sprites_.halo, halo.scale);
    drawCentred(layer, sprites_.haloCore, halo.coreScale);
}

void SmartCareTaskCard::renderLit(const QRegion& region) {
    // The light at the card's resolution, screened onto the glass once per step where it
    // changed.
    const double ratio = devicePixelRatioF();
    QImage& up = running_.lightUp;
    if (up.size() != surface_.size()) {
        up = QImage(surface_.size(), QImage::Format_ARGB32_Premultiplied);
    }
    up.setDevicePixelRatio(ratio);
    {
        QPainter painter(&up);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const double k = kGlowScale;
        const QRectF whole(0, 0, running_.light.width() / k, running_.light.height() / k);
        for (const QRect& area : region) {
            painter.save();
            painter.setClipRect(area);
            kit::drawInBands(painter, QRectF(area),
                             [&] { painter.drawImage(whole, running_.light); });
            painter.restore();
        }
    }
    QImage& lit = running_.lit;
    if (lit.size() != surface_.size()) {
        lit = QImage(surface_.size(), QImage::Format_ARGB32_Premultiplied);
    }
    lit.setDevicePixelRatio(ratio);
    for (const QRect& area : region) {
        // In device pixels.
        const QRect pixels =
            QRect(QPoint(static_cast<int>(std::floor(area.left() * ratio)),
                         static_cast<int>(std::floor(area.top() * ratio))),
                  QPoint(static_cast<int>(std::ceil((area.right() + 1) * ratio)) - 1,
                         static_cast<int>(std::ceil((area.bottom() + 1) * ratio)) - 1)) &
            lit.rect();
        const auto bytes = static_cast<std::size_t>(pixels.width()) * 4;
        const auto offset = static_cast<std::size_t>(pixels.left()) * 4;
        for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
            std::memcpy(lit.scanLine(y) + offset, surface_.constScanLine(y) + offset, bytes);
            screenOnto(lit.scanLine(y) + offset, up.constScanLine(y) + offset, bytes);
        }
    }
}

QRegion SmartCareTaskCard::renderBandLight(double t) {
    // The band where it is now, on the light's small pixels (between two of its rows as it
    // slides), each pixel's colour taken through the light above it.
    const QImage& light = running_.light;
    const QImage& band = running_.band;
    QImage next(light.size(), QImage::Format_ARGB32_Premultiplied);
    next.fill(Qt::transparent);
    const double k = kGlowScale;
    const double H = height();
    const double top = (H / 2 + scanBandOffset(t - bandStart_) * H) * k - band.height() / 2.0;
    const int left = static_cast<int>(std::lround(width() * k / 2 - band.width() / 2.0));
    const int from = std::max(0, left);
    const int to = std::min(next.width(), band.width() + left);
    for (int y = 0; y < next.height() && !band.isNull(); ++y) {
        const double at = y - top;
        const int row = static_cast<int>(std::floor(at));
        if (row < -1 || row >= band.height()) {
            continue;
        }
        const auto lower = static_cast<unsigned>(std::lround((at - row) * 256));
        const auto* a = row >= 0 ? reinterpret_cast<const QRgb*>(band.constScanLine(row)) : nullptr;
        const auto* b = row + 1 < band.height()
                            ? reinterpret_cast<const QRgb*>(band.constScanLine(row + 1))
                            : nullptr;
        const auto* over = reinterpret_cast<const QRgb*>(light.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(next.scanLine(y));
        if (to > from) {
            bandRowThroughLight(a != nullptr ? a + (from - left) : nullptr,
                                b != nullptr ? b + (from - left) : nullptr, lower, over + from,
                                out + from, static_cast<std::size_t>(to - from));
        }
    }
    // The rows it covers on the card, and one more small row each side for the smoothing
    // of its scaling.
    const int covered = std::max(0, static_cast<int>(std::floor(top)) - 1);
    const int coveredEnd = static_cast<int>(std::ceil(top)) + band.height() + 1;
    running_.bandArea = QRect(0, static_cast<int>(std::floor(covered / k)), width(),
                              static_cast<int>(std::ceil((coveredEnd - covered) / k))) &
                        rect();
    // The rows that changed, in runs: the middle of the band is alike all down, so as it
    // slides only its soft edges change. On the card, each run takes a small row more each
    // side for the smoothing of the scaling.
    QRegion changed;
    const QImage& shown = running_.bandLight;
    const auto bytes = static_cast<std::size_t>(next.width()) * 4;
    int run = -1;
    for (int y = 0; y <= next.height(); ++y) {
        const bool differs = y < next.height() && (shown.size() != next.size() ||
                                                   std::memcmp(shown.constScanLine(y),
                                                               next.constScanLine(y), bytes) != 0);
        if (differs && run < 0) {
            run = y;
        } else if (!differs && run >= 0) {
            const int from = static_cast<int>(std::floor((run - 1) / k));
            const int to = static_cast<int>(std::ceil((y + 1) / k));
            changed += QRect(0, from, width(), to - from) & rect();
            run = -1;
        }
    }
    running_.bandLight = std::move(next);
    return changed;
}

void SmartCareTaskCard::composeRunning(const QRegion& region) {
    QImage& frame = running_.frame;
    if (frame.size() != surface_.size() ||
        frame.devicePixelRatio() != surface_.devicePixelRatio()) {
        frame = newLayer();
    }
    const double k = kGlowScale;
    const QRectF small(0, 0, running_.bandLight.width() / k, running_.bandLight.height() / k);
    const int corner = static_cast<int>(kTaskCardRadius) + 1;
    // Once the texts have come in, they and the outline go down as one picture.
    const bool settled = transition_->value() >= 1 && leaving_.isNull();
    if (settled && (running_.cover.size() != frame.size() ||
                    running_.coverOf != std::pair(content_.cacheKey(), outline_.cacheKey()))) {
        running_.cover = content_.copy();
        QPainter cover(&running_.cover);
        cover.drawImage(QPointF(0, 0), outline_);
        running_.coverOf = {content_.cacheKey(), outline_.cacheKey()};
    }
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const QRect& area : region& rect()) {
        painter.save();
        painter.setClipRect(area);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        kit::drawInBands(painter, QRectF(area),
                         [&] { painter.drawImage(QPointF(0, 0), running_.lit); });
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        kit::drawInBands(painter, QRectF(area & running_.bandArea),
                         [&] { painter.drawImage(small, running_.bandLight); });
        paintIllustration(painter, area, shown_.time, false);
        if (!settled) {
            kit::drawInBands(painter, QRectF(area), [&] { paintContent(painter); });
        }
        // The light, the band and the picture stay within the rounded corners, as the glass
        // does.
        for (const QRect& strip :
             {QRect(0, 0, width(), corner), QRect(0, height() - corner, width(), corner)}) {
            const QRect piece = strip & area;
            if (!piece.isEmpty()) {
                painter.save();
                painter.setClipRect(piece);
                painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
                painter.drawImage(QPointF(0, 0), running_.shape);
                painter.restore();
            }
        }
        kit::drawInBands(painter, QRectF(area), [&] {
            painter.drawImage(QPointF(0, 0), settled ? running_.cover : outline_);
        });
        painter.restore();
    }
}

bool SmartCareTaskCard::fitsSprites() const {
    const double S = illustrationSize(role_, phase_, width(), height());
    return S > 0 && !sprites_.key.empty() && std::abs(S / sprites_.size - 1) < 0.01;
}

void SmartCareTaskCard::showRunningAt(double now) {
    shown_.valid = true;
    shown_.time = now;
    shown_.glowTime = now;
    shown_.haloTime = now;
    renderLight(now, now, QRect(QPoint(), lightSize()));
    renderLit(QRegion(rect()));
    renderBandLight(now);
    if (fitsSprites()) {
        shown_.pose = illustrationPose(now);
    }
}

void SmartCareTaskCard::runningFrame(double now) {
    const double S = illustrationSize(role_, phase_, width(), height());
    bool made = renderRunningSprites();
    if (S > 0) {
        made = renderSprites(S) || made;
    }
    const bool posed = S > 0 && fitsSprites();
    if (made || !shown_.valid || running_.band.isNull() || (S > 0 && !posed)) {
        // New pictures, or a picture scaled while the card changes size: the whole card is
        // drawn again at this moment.
        shown_.valid = false;
        updateWhole();
        return;
    }
    QRegion dirty;
    // The glows move all over the card; the halo alone moves only within its own patch.
    const bool glowsMoved = glowTravel(shown_.glowTime, now, width(), height()) >= kGlowStepPoints;
    const bool haloMoved =
        S > 0 && haloTravel(phase_, shown_.haloTime, now, bobPhase_, S) >= kGlowStepPoints;
    if (glowsMoved || haloMoved) {
        const QRect area =
            glowsMoved ? QRect(QPoint(), lightSize()) : haloPatch(shown_.haloTime, now);
        if (glowsMoved) {
            shown_.glowTime = now;
        }
        shown_.haloTime = now;
        const QImage before = running_.light;
        renderLight(shown_.glowTime, shown_.haloTime, area);
        dirty = pictureChange(before, running_.light, kGlowScale, rect());
        renderLit(dirty);
    }
    dirty += renderBandLight(now);
    if (posed) {
        const IllustrationPose pose = illustrationPose(now);
        if (pose != shown_.pose) {
            dirty += poseChange(shown_.pose, pose);
            shown_.pose = pose;
        }
    }
    shown_.time = now;
    if (!dirty.isEmpty()) {
        lastFrame_ = dirty;
        ++framesDrawn_;
        composeRunning(dirty);
        const double opacity = opacity_->value();
        const bool painted = straight_.paint(dirty, [&](QPainter& painter, const QRect& area) {
            painter.setOpacity(opacity);
            kit::drawInBands(painter, QRectF(area),
                             [&] { painter.drawImage(QPointF(0, 0), running_.frame); });
        });
        if (!painted) {
            composed_ += dirty;
            QWidget::update(dirty);
        }
    }
}

void SmartCareTaskCard::paintEvent(QPaintEvent* event) {
    const QRectF card(rect());
    if (card.isEmpty()) {
        return;
    }
    const double ratio = devicePixelRatioF();
    if (surfaceStale_ || surface_.devicePixelRatio() != ratio ||
        surface_.size() != QSize(static_cast<int>(std::ceil(width() * ratio)),
                                 static_cast<int>(std::ceil(height() * ratio)))) {
        renderSurface();
    }
    if (contentStale_ || content_.isNull()) {
        renderContent(content_);
    }
    const double t = kit::FrameClock::shared().now();
    const bool running = isRunningPhase(phase_);
    const QColor theme = themeQColor(module_->themeColor());
    const QColor outline = running ? withAlpha(theme, 0.34) : white(0.08 + 0.10 * hover_->amount());
    // Stroked once: a frame that lays down the picture's patch only copies the outline's
    // part of it, where stroking the whole path again costs as much as the picture.
    if (outline_.size() != surface_.size() || outline_.devicePixelRatio() != ratio ||
        outlineColor_ != outline) {
        outline_ = newLayer();
        outlineColor_ = outline;
        QPainter stroke(&outline_);
        stroke.setRenderHint(QPainter::Antialiasing);
        kit::strokeContinuousOutline(stroke, card, kTaskCardRadius, outline);
    }
    if (running) {
        paintRunning(event, t);
        return;
    }
    QPainter painter(this);
    straight_.keepBelow(painter);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(opacity_->value());
    // Each rectangle of the repaint on its own: clipped to one rectangle, a copy of a picture
    // is a plain blend, where a clip of several is worked out span by span.
    for (const QRect& area : event->region()) {
        paintPieces(painter, area, t);
    }
}

void SmartCareTaskCard::paintRunning(QPaintEvent* event, double t) {
    const double S = illustrationSize(role_, phase_, width(), height());
    bool made = renderRunningSprites();
    if (S > 0) {
        made = renderSprites(S) || made;
    }
    if (made || !shown_.valid || running_.lit.size() != surface_.size()) {
        showRunningAt(t);
        composeRunning(QRegion(rect()));
    } else {
        // What a frame composed already is only copied.
        composeRunning(event->region() - composed_);
    }
    composed_ = QRegion();
    QPainter painter(this);
    straight_.keepBelow(painter);
    painter.setOpacity(opacity_->value());
    for (const QRect& area : event->region()) {
        painter.save();
        painter.setClipRect(area);
        kit::drawInBands(painter, QRectF(area),
                         [&] { painter.drawImage(QPointF(0, 0), running_.frame); });
        painter.restore();
    }
}

void SmartCareTaskCard::paintPieces(QPainter& painter, const QRect& area, double t) {
    // The rounded corners need a clip only in the rows they lie in, and only near the sides.
    const int corner = static_cast<int>(kTaskCardRadius) + 1;
    const int W = width();
    const int H = height();
    std::vector<std::pair<QRect, bool>> pieces;
    if (H <= 2 * corner) {
        pieces.emplace_back(area, true);
    } else {
        const QRect top = area & QRect(0, 0, W, corner);
        const QRect middle = area & QRect(0, corner, W, H - 2 * corner);
        const QRect bottom = area & QRect(0, H - corner, W, corner);
        for (const QRect& piece : {top, bottom}) {
            if (!piece.isEmpty()) {
                pieces.emplace_back(piece, piece.left() < corner || piece.right() >= W - corner);
            }
        }
        if (!middle.isEmpty()) {
            pieces.emplace_back(middle, false);
        }
    }
    for (const auto& [piece, rounded] : pieces) {
        painter.save();
        painter.setClipRect(piece);
        painter.save();
        if (rounded) {
            painter.setClipPath(kit::continuousRoundedRect(QRectF(rect()), kTaskCardRadius),
                                Qt::IntersectClip);
        }
        paintLayers(painter, piece, t, !rounded);
        painter.restore();
        kit::drawInBands(painter, QRectF(piece),
                         [&] { painter.drawImage(QPointF(0, 0), outline_); });
        painter.restore();
    }
}

void SmartCareTaskCard::paintLayers(QPainter& painter, const QRect& area, double t,
                                    bool clippedToArea) {
    // The still layers in bands too: a tall blend through a clip wakes Qt's pool.
    kit::drawInBands(painter, QRectF(area), [&] { painter.drawImage(QPointF(0, 0), surface_); });
    paintIllustration(painter, area, t, clippedToArea);
    kit::drawInBands(painter, QRectF(area), [&] { paintContent(painter); });
    if (hover_->amount() > 0) {
        painter.fillRect(rect(), white(0.055 * hover_->amount()));
    }
}

void SmartCareTaskCard::paintIllustration(QPainter& painter, const QRect& area, double t,
                                          bool clippedToArea) {
    const double W = width();
    const double H = height();
    const double S = illustrationSize(role_, phase_, W, H);
    if (S <= 0) {
        return;
    }
    renderSprites(S);
    // A running card draws the moment its last frame showed, so a repaint of part of it
    // matches the rest.
    const bool running = isRunningPhase(phase_);
    const double moment = running ? shown_.time : t;
    const IllustrationMotion motion = illustrationMotion(phase_, moment, bobPhase_);
    const IllustrationStyle style = illustrationStyle(phase_);
    // Drawn as they are when they fit, so a frame is a move and not a scaling too.
    const double f = std::abs(S / sprites_.size - 1) < 0.01 ? 1 : S / sprites_.size;
    // Made of pictures drawn once for each step of the motion reached, laid down at whole
    // pixels; drawn afresh only while its size changes.
    const bool cached =
        f == 1 && (running || (!sprites_.glow.isNull() && motion.pulse == sprites_.pulse));
    if (cached) {
        // What the last frame showed, so a repaint of part of the card matches the rest.
        paintCachedIllustration(painter, area,
                                running || restingPosed_ ? shown_.pose : illustrationPose(t),
                                clippedToArea);
        return;
    }
    const IllustrationOffset offset = illustrationOffset(role_, phase_, W, H, S, motion.bob);
    const QPointF centre(W / 2 + offset.x, H / 2 + offset.y);
    // A running picture's halo goes with the glows.
    kit::drawInBands(painter, illustrationArea(moment).intersected(QRectF(area)),
                     [&] { paintIllustrationLayers(painter, centre, motion, style, f, !running); });
}

void SmartCareTaskCard::paintIllustrationLayers(QPainter& painter, const QPointF& centre,
                                                const IllustrationMotion& motion,
                                                const IllustrationStyle& style, double f,
                                                bool withHalo) {
    painter.save();
    // The pictures' edges are clear already; without edge smoothing a turned picture is one
    // span a line, so a band stays one piece of work.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setOpacity(painter.opacity() * style.opacity);
    if (withHalo) {
        kit::paintScreenBlended(painter, [&](QPainter& p) {
            p.translate(centre);
            drawCentred(p, sprites_.halo, f * motion.pulse / sprites_.pulse);
            drawCentred(p, sprites_.haloCore, f);
        });
    }
    const double shadowY = style.shadowFollowsBob ? 9 - motion.bob : 5;
    painter.translate(centre);
    painter.rotate(motion.wobble);
    painter.save();
    painter.translate(0, shadowY);
    drawCentred(painter, sprites_.shadow, f);
    painter.restore();
    drawCentred(painter, sprites_.picture, f);
    painter.restore();
}

void SmartCareTaskCard::paintLayer(QPainter& painter, const QImage& layer, double opacity,
                                   double scale) {
    if (layer.isNull() || opacity <= 0) {
        return;
    }
    painter.save();
    painter.setOpacity(painter.opacity() * std::min(opacity, 1.0));
    // About the card's centre; texts drawn for another size (a card that grows or shrinks as
    // its layout changes) stay centred on it.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.scale(scale, scale);
    drawCentred(painter, layer);
    painter.restore();
}

void SmartCareTaskCard::paintContent(QPainter& painter) {
    const double p = std::clamp(transition_->value(), 0.0, 1.0);
    if (p < 1 && !leaving_.isNull()) {
        const double to = cardLayoutScale(leavingLayout_);
        paintLayer(painter, leaving_, 1 - p, 1 + (to - 1) * p);
    }
    const double from = cardLayoutScale(layout_);
    paintLayer(painter, content_, p, from + (1 - from) * p);
}

void SmartCareTaskCard::renderContent(QImage& into) {
    into = newLayer();
    contentStale_ = false;
    QPainter painter(&into);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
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
        painter.drawText(box, flags,
                         elide == Qt::ElideMiddle
                             ? kit::elidedMiddle(text, font, static_cast<int>(box.width()))
                             : QFontMetricsF(font).elidedText(text, elide, box.width()));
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
        const double height =
            drawWrapped(painter, text, font, primary, box, 2, Qt::AlignLeft, true);
        const QRectF area(box.left(), anchorBottom ? box.bottom() - height : box.top(), box.width(),
                          height);
        drawWrapped(painter, text, font, primary, area, 2, Qt::AlignLeft, false);
        return height;
    };
    const bool hero = role_ == SmartCareCardRole::hero;
    if (isRunningPhase(phase_)) {
        if (hero) {
            // The title may take a second line, centred, rather than lose its end.
            drawWrapped(painter, qtText(heroTitle(module_->id(), phase_)),
                        kit::systemFont(36, FontWeight::bold), primary, QRectF(16, 34, W - 32, H),
                        2, Qt::AlignHCenter, false);
        } else {
            kit::paintShadow(
                painter,
                [&] {
                    QPainterPath p;
                    p.addEllipse(QPointF(16 + 3.5, 16 + 10), 3.5, 3.5);
                    return p;
                }(),
                withAlpha(theme, 0.7), 8, QPointF());
            dot(16, 16 + 10, theme);
            drawLine(name, kit::systemFont(16, FontWeight::semibold), primary,
                     QRectF(16 + 14, 16, W - 46, 20), Qt::AlignLeft | Qt::AlignVCenter,
                     Qt::ElideRight);
        }
        if (!mini_->isPresent() && !displayPath_.empty()) {
            const double size = hero ? 14 : 12;
            const QFont mono = kit::systemFont(size, FontWeight::medium, FontDesign::monospaced);
            const double bottom = hero ? 30 : 16;
            const double lineHeight = QFontMetricsF(mono).height();
            drawLine(kit::nameText(displayPath_), mono,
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
    const QFont nameFont = kit::systemFont(16, FontWeight::semibold);
    const double nameLine = QFontMetricsF(nameFont).height();
    if (phase_ == SmartCareCardPhase::completed) {
        kit::paintShadow(
            painter,
            [&] {
                QPainterPath p;
                p.addEllipse(QPointF(18 + 3.5, 18 + 10), 3.5, 3.5);
                return p;
            }(),
            withAlpha(theme, 0.52), 6, QPointF());
        dot(18, 18 + 10, withAlpha(theme, 0.82));
        const double used = drawWrapped(painter, name, nameFont, secondary,
                                        QRectF(18 + 14, 18 + 10 - nameLine / 2, W - 50, 0), 2,
                                        Qt::AlignLeft, false);
        const double resultTop = 18 + std::max(20.0, used + 10 - nameLine / 2);
        const double result = drawResult(qtText(resultLine(*module_)), compact ? 27 : 31, 0.72,
                                         QRectF(18, resultTop, W - 36, H), false);
        drawLine(status, statusFont, withAlpha(secondary, secondary.alphaF() * 0.78),
                 QRectF(18, resultTop + result + 4, W - 36, statusHeight),
                 Qt::AlignLeft | Qt::AlignVCenter, Qt::ElideRight);
        return;
    }
    // Result phases: the header, then the footer at the bottom.
    if (phase_ == SmartCareCardPhase::done) {
        if (cleanWentWrong) {
            kit::paintSymbol(painter, "exclamationmark.triangle.fill", QRectF(18, 18, 18, 18), 16,
                             QColor(255, 149, 0));
        } else if (cleanWasDryRun(*module_)) {
            kit::paintSymbol(painter, "info.circle.fill", QRectF(18, 18, 18, 18), 17, secondary);
        } else {
            kit::paintSymbol(painter, "checkmark.circle.fill", QRectF(18, 18, 18, 18), 16,
                             QColor(52, 199, 89));
        }
    }
    // A name too long for one line takes a second one instead of losing its end.
    const double nameHeight =
        drawWrapped(painter, name, nameFont, primary,
                    QRectF(18 + 18 + 8, 18 + 9 - nameLine / 2, W - 62, 0), 2, Qt::AlignLeft, false);
    const double headerBottom = 18 + std::max(18.0, nameHeight + 9 - nameLine / 2);
    const double trailing = viewButton_->isVisible() ? viewButton_->width() + 8 : 0;
    const double footerBottom = H - 18;
    const QRectF statusBox(18, footerBottom - statusHeight, W - 36 - trailing, statusHeight);
    drawLine(status, statusFont, withAlpha(secondary, secondary.alphaF() * 0.78), statusBox,
             Qt::AlignLeft | Qt::AlignVCenter, Qt::ElideRight);
    const double resultTop = headerBottom + 12;
    drawResult(qtText(resultLine(*module_)), compact ? 26 : 30, 0.75,
               QRectF(18, resultTop, W - 36 - trailing, statusBox.top() - 2 - resultTop), true);
}

}  // namespace brivane::smartcare::ui
