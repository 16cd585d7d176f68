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
#include <limits>
#include <utility>
#include <vector>

#include "app/core/theme_color.h"
#include "app/kit/animated_value.h"
#include "app/kit/disk_text.h"
#include "app/kit/frame_clock.h"
#include "app/kit/hover_state.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/layer_images.h"
#include "app/kit/painting.h"
#include "app/kit/symbols.h"
#include "app/shell/ui/shell_widgets.h"
#include "smartcare/ui/smart_care_card_parts.h"
#include "smartcare/ui/smart_care_running_compositor.h"
#include "smartcare/ui/smart_care_running_frames.h"
#include "smartcare/ui/smart_care_screen_blend.h"

namespace brivane::smartcare::ui {

namespace {

using kit::drawCentred;
using kit::kBlurReach;
using kit::logicalSize;
using kit::pictureChange;
using kit::pivot;
using kit::qtText;
using kit::transparentImage;
using kit::white;

QColor clear() {
    return QColor(0, 0, 0, 0);
}

QColor withAlpha(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(opacity));
    return color;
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

// A result text of at most two lines that shrinks (to `minimumScale`) before it wraps, and
// ends in an ellipsis only past its second line.
struct FittedResult {
    QFont font;
    QStringList lines;
    double width = 0;  // the widest line
    double height = 0;
    bool elided = false;
};

FittedResult fitResult(const QString& text, double size, double minimumScale, double width) {
    FittedResult fitted;
    fitted.font = kit::systemFont(size, FontWeight::bold, FontDesign::rounded);
    double scale = 1;
    while (scale > minimumScale && QFontMetricsF(fitted.font).horizontalAdvance(text) > width) {
        scale = std::max(minimumScale, scale - 0.04);
        fitted.font = kit::systemFont(size * scale, FontWeight::bold, FontDesign::rounded);
    }
    const QFontMetricsF metrics(fitted.font);
    fitted.lines = wrappedLines(text, fitted.font, width, 2);
    for (const QString& line : fitted.lines) {
        fitted.width = std::max(fitted.width, metrics.horizontalAdvance(line));
    }
    fitted.height = metrics.height() * static_cast<double>(fitted.lines.size());
    fitted.elided = fitted.lines.join(QLatin1Char(' ')).simplified() != text.simplified();
    return fitted;
}

// The fonts of a result card's name and status line.
QFont resultNameFont() {
    return kit::systemFont(16, FontWeight::semibold);
}
QFont resultStatusFont() {
    return kit::systemFont(13, FontWeight::medium);
}
constexpr double kResultLineGap = 2;
// How far a resting picture moves from its place: its bob, and a little for its rock.
constexpr double kRestingPictureReach = 3 + 2;
// How far its rock moves its sides.
constexpr double kRestingPictureSway = 2;

// The completed phase's texts fitted to a column `width` wide: the name on up to two lines
// after the dot, the result under it (shrunk, then on two lines), then the status line.
struct CompletedColumn {
    QStringList name;
    double nameLine = 0;
    double resultTop = 0;  // from the card's top
    FittedResult result;
    QString status;
    double statusHeight = 0;
    double statusTop() const { return resultTop + result.height + 4; }
    double bottom() const { return statusTop() + statusHeight; }
};

// Past `bottom` (from the card's top), the result keeps one line, then the status goes.
CompletedColumn fitCompletedColumn(const AnyScannerModule& module, bool compact, double width,
                                   double bottom = std::numeric_limits<double>::infinity()) {
    CompletedColumn column;
    const QFont nameFont = resultNameFont();
    column.nameLine = QFontMetricsF(nameFont).height();
    column.name = wrappedLines(qtText(module.name()), nameFont, std::max(0.0, width - 14), 2);
    const double used = column.nameLine * static_cast<double>(column.name.size());
    column.resultTop = kCompletedCardPadding + std::max(20.0, used + 10 - column.nameLine / 2);
    column.result = fitResult(qtText(resultLine(module)), compact ? 27 : 31, 0.72, width);
    column.status = qtText(statusLine(module, SmartCareCardPhase::completed));
    column.statusHeight = QFontMetricsF(resultStatusFont()).height();
    if (column.bottom() > bottom && column.result.lines.size() > 1) {
        const QString text = qtText(resultLine(module));
        column.result.lines = wrappedLines(text, column.result.font, width, 1);
        column.result.height = QFontMetricsF(column.result.font).height();
        column.result.elided =
            column.result.lines.join(QLatin1Char(' ')).simplified() != text.simplified();
    }
    if (column.bottom() > bottom) {
        column.statusHeight = 0;  // cut, and whole in the tooltip
    }
    return column;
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
      transition_(new kit::AnimatedValue(this, 1)),
      pictures_([](const std::string& icon, QSize pixels) {
          return shell::ui::illustration(icon, pixels).toImage();
      }) {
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
    for (const QImage* image : {&leaving_, &runningCover_}) {
        add(*image);
    }
    return bytes + pictures_.bytes() + running_.bytes();
}

void SmartCareTaskCard::update(SmartCareCardRole role, SmartCareCardPhase phase,
                               const std::string& displayPath) {
    const bool wasRunning = isRunningPhase(phase_);
    const SmartCareCardLayout layout = cardLayout(phase);
    if (layout != layout_ && isVisible() && !content().isNull()) {
        // The old texts as they were drawn, with the buttons that go with them.
        if (pictures_.stale(Layer::content, size(), kit::paintedRatio(*this))) {
            renderContent();
        }
        leaving_ = content();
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
        // Several card-sized layers: made again when it next runs.
        running_ = SmartCareRunningCompositor{};
        runningCover_ = QImage();
    }
    const bool restyled = phase != phase_ || role != role_;
    if (restyled) {
        pictures_.restyle();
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
    layoutResult();
    subscribeFrames();
    if (restyled || !refreshContent()) {
        invalidateContent();
    }
}

bool SmartCareTaskCard::refreshContent() {
    // The scanner publishes many times a second, mostly a new path for the running card:
    // the texts are drawn again and only what they changed is repainted.
    const double ratio = kit::paintedRatio(*this);
    if (!isVisible() || pictures_.stale(Layer::content, size(), ratio) ||
        transition_->value() < 1) {
        return false;
    }
    const bool running = isRunningPhase(phase_);
    if (running && (!shown_.valid || running_.frame().size() != content().size())) {
        return false;
    }
    const QImage before = content();
    renderContent();
    const QRegion changed = pictureChange(before, content(), ratio, rect());
    if (changed.isEmpty()) {
        return true;
    }
    if (running) {
        composeRunning(changed);
        composed_ += changed;
    }
    updatePart(changed);
    return true;
}

void SmartCareTaskCard::invalidateContent() {
    pictures_.contentChanged();
    updateWhole();
}

void SmartCareTaskCard::updatePart(const QRegion& region) {
    // Below a pixel ratio of 1 Qt paints a point to a pixel but clips each widget's paint
    // to its region at the ratio, by where it lies: a paint of part of the window shows
    // parts of the widgets there that a paint of all of it does not.
    if (devicePixelRatioF() < 1) {
        window()->update();
    } else {
        QWidget::update(region);
    }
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
    const double S = pictureSize();
    const bool made = S > 0 && renderSprites(S);
    if (!made && restingPosed_ && fitsSprites() &&
        illustrationMotion(phase_, now, 0).pulse == pictures_.pulse()) {
        // Laid down at whole pixels from steps of its rock: drawn again only once the
        // picture has moved a pixel or turned a step, where it was and is.
        const IllustrationPose pose = illustrationPose(now);
        if (pose != shown_.pose) {
            const QRegion changed = poseChange(shown_.pose, pose);
            shown_.pose = pose;
            lastFrame_ = changed;
            ++framesDrawn_;
            updatePart(changed);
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
    updatePart(lastFrame_);
    lastIllustration_ = area;
}

QRectF SmartCareTaskCard::illustrationArea(double t) const {
    const double W = width();
    const double H = height();
    const double S = pictureSize();
    if (S <= 0) {
        return {};
    }
    const IllustrationMotion motion = illustrationMotion(phase_, t, bobPhase_);
    const IllustrationOffset offset = pictureOffset(S, motion.bob);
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

double SmartCareTaskCard::pictureSize() const {
    if (cardLayout(phase_) == SmartCareCardLayout::result && result_.pictureMoved) {
        return result_.pictureSize;
    }
    return illustrationSize(role_, phase_, width(), height());
}

IllustrationOffset SmartCareTaskCard::pictureOffset(double size, double bob) const {
    if (cardLayout(phase_) == SmartCareCardLayout::result && result_.pictureMoved) {
        return {result_.pictureCentre.x() - width() / 2.0,
                result_.pictureCentre.y() - height() / 2.0 + bob};
    }
    return illustrationOffset(role_, phase_, width(), height(), size, bob);
}

void SmartCareTaskCard::layoutResult() {
    const double W = width();
    const double H = height();
    const bool compact = role_ == SmartCareCardRole::compact;
    const QFont nameFont = resultNameFont();
    const QFont statusFont = resultStatusFont();
    ResultCardMeasures m;
    m.card = QSizeF(W, H);
    m.nameLineHeight = QFontMetricsF(nameFont).height();
    const QStringList name = wrappedLines(qtText(module_->name()), nameFont, resultNameRoom(W), 2);
    for (const QString& line : name) {
        m.nameWidth = std::max(m.nameWidth, QFontMetricsF(nameFont).horizontalAdvance(line));
    }
    m.nameHeight = m.nameLineHeight * static_cast<double>(std::max<qsizetype>(1, name.size()));
    if (!viewButton_->isHidden()) {
        m.viewButton = QSizeF(viewButton_->size());
    }
    const double room = resultFooterRoom(W, m.viewButton);
    const FittedResult result =
        fitResult(qtText(resultLine(*module_)), compact ? 26 : 30, 0.75, room);
    const QString status = qtText(phase_ == SmartCareCardPhase::done && cleanFailed(*module_)
                                      ? failedCleanStatusLine(*module_)
                                      : statusLine(*module_, phase_));
    m.resultWidth = result.width;
    m.statusWidth = QFontMetricsF(statusFont).horizontalAdvance(status);
    m.footerHeight = result.height + kResultLineGap + QFontMetricsF(statusFont).height();
    m.pictureSize = illustrationSize(role_, phase_, W, H);
    const IllustrationOffset rest = illustrationOffset(role_, phase_, W, H, m.pictureSize, 0);
    m.pictureCentre = QPointF(W / 2 + rest.x, H / 2 + rest.y);
    m.bobReach = kRestingPictureReach;
    const ResultCardLayout layout = resultCardLayout(m);
    if (cardLayout(phase_) == SmartCareCardLayout::completed) {
        const double S = illustrationSize(role_, phase_, W, H);
        const IllustrationOffset at = illustrationOffset(role_, phase_, W, H, S, 0);
        const QRectF picture = S > 0 ? QRectF(W / 2 + at.x - S / 2, H / 2 + at.y - S / 2, S, S)
                                           .adjusted(-kRestingPictureSway, -kRestingPictureReach,
                                                     kRestingPictureSway, kRestingPictureReach)
                                     : QRectF();
        completed_ = completedCardLayout(QSizeF(W, H), picture, [&](double width) {
            return fitCompletedColumn(*module_, compact, width).bottom() - kCompletedCardPadding;
        });
    }
    // A text cut short reads whole in the card's tooltip.
    QStringList cut;
    if (cardLayout(phase_) == SmartCareCardLayout::completed) {
        const double room = completed_.column.width();
        const CompletedColumn column =
            fitCompletedColumn(*module_, compact, room, completedBottom());
        const QString fullName = qtText(module_->name());
        if (column.name.join(QLatin1Char(' ')).simplified() != fullName.simplified()) {
            cut.push_back(fullName);
        }
        if (column.result.elided) {
            cut.push_back(qtText(resultLine(*module_)));
        }
        if (column.statusHeight <= 0 ||
            QFontMetricsF(resultStatusFont()).horizontalAdvance(column.status) > room) {
            cut.push_back(column.status);
        }
    } else if (cardLayout(phase_) == SmartCareCardLayout::result) {
        const QString fullName = qtText(module_->name());
        if (name.join(QLatin1Char(' ')).simplified() != fullName.simplified()) {
            cut.push_back(fullName);
        }
        if (result.elided) {
            cut.push_back(qtText(resultLine(*module_)));
        }
        if (m.statusWidth > layout.footerBox.width()) {
            cut.push_back(status);
        }
    } else if (isWaitingPhase(phase_) ||
               (isRunningPhase(phase_) && role_ != SmartCareCardRole::hero)) {
        // The running and waiting heads hold the name on one line, as paintEvent draws it.
        const bool waiting = isWaitingPhase(phase_);
        const double room =
            waiting ? W - 32 - (phase_ == SmartCareCardPhase::failed ? 22 : 0) : W - 46;
        const QString fullName = qtText(module_->name());
        if (QFontMetricsF(kit::systemFont(waiting ? 15 : 16, FontWeight::semibold))
                .horizontalAdvance(fullName) > room) {
            cut.push_back(fullName);
        }
    }
    setToolTip(cut.isEmpty() ? QString() : kit::plainToolTip(cut.join(QLatin1Char('\n'))));
    if (layout.pictureMoved != result_.pictureMoved || layout.pictureSize != result_.pictureSize ||
        layout.pictureCentre != result_.pictureCentre) {
        shown_.valid = false;
        restingPosed_ = false;
        lastIllustration_ = rect();
    }
    result_ = layout;
}

double SmartCareTaskCard::completedBottom() const {
    return completed_.abovePicture ? completed_.column.bottom()
                                   : std::numeric_limits<double>::infinity();
}

void SmartCareTaskCard::resizeEvent(QResizeEvent*) {
    // The leaving texts keep the size they were drawn at while the card grows or shrinks.
    pictures_.resized();
    shown_.valid = false;
    restingPosed_ = false;
    placeChildren();
    layoutResult();
}

void SmartCareTaskCard::placeChildren() {
    checkBox_->move(18, 18 + 1);
    viewButton_->move(width() - 18 - viewButton_->width(), height() - 18 - viewButton_->height());
    const int miniHeight = 52;
    mini_->setGeometry(28, height() - 28 - miniHeight, std::max(0, width() - 56), miniHeight);
}

QImage SmartCareTaskCard::newLayer() const {
    return transparentImage(QSizeF(size()), kit::paintedRatio(*this));
}

void SmartCareTaskCard::renderSurface() {
    QPainter painter(&pictures_.redraw(Layer::surface, size(), kit::paintedRatio(*this)));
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
        QImage shapeImage = newLayer();
        QPainter shape(&shapeImage);
        shape.setRenderHint(QPainter::Antialiasing);
        shape.fillPath(kit::continuousRoundedRect(card, kTaskCardRadius), Qt::black);
        shape.end();
        running_.setShape(std::move(shapeImage));
    }
}

bool SmartCareTaskCard::renderSprites(double size) {
    return pictures_.prepare(
        illustrationKey(size, kit::paintedRatio(*this), phase_, module_->isSelectedForClean(),
                        themeQColor(module_->themeColor()), module_->iconName()));
}

SmartCareTaskCard::IllustrationPose SmartCareTaskCard::illustrationPose(double t) {
    const double W = width();
    const double H = height();
    const double S = pictureSize();
    const IllustrationMotion motion = illustrationMotion(phase_, t, bobPhase_);
    const IllustrationOffset offset = pictureOffset(S, motion.bob);
    const double ratio = kit::paintedRatio(*this);
    const auto onPixel = [ratio](const QPointF& at) {
        return QPoint(static_cast<int>(std::lround(at.x() * ratio)),
                      static_cast<int>(std::lround(at.y() * ratio)));
    };
    const QPointF centre(W / 2 + offset.x, H / 2 + offset.y);
    IllustrationPose pose;
    pose.centre = onPixel(centre);
    pose.turn = static_cast<int>(std::lround(motion.wobble / pictures_.turnStep()));
    if (illustrationStyle(phase_).shadowFollowsBob) {
        // Turned with the picture about its centre, but its drop takes back the bob.
        constexpr double kRadiansPerDegree = 0.017453292519943295;
        const double turn = motion.wobble * kRadiansPerDegree;
        const double drop = 9 - motion.bob;
        pose.shadow = static_cast<int>(std::lround(motion.wobble / pictures_.shadowTurnStep()));
        pose.shadowCentre =
            onPixel(centre + QPointF(-std::sin(turn) * drop, std::cos(turn) * drop));
    }
    return pose;
}

QRegion SmartCareTaskCard::poseChange(const IllustrationPose& from, const IllustrationPose& to) {
    // Where each picture that moved or turned covers the card, before and after.
    const double ratio = kit::paintedRatio(*this);
    const auto area = [ratio](const QImage& image, const QRect& covered, const QPoint& centre) {
        const QRect device =
            covered.translated(centre - QPoint(image.width() / 2, image.height() / 2));
        return QRectF(QPointF(device.topLeft()) / ratio, QSizeF(device.size()) / ratio)
            .toAlignedRect();
    };
    QRegion changed;
    const QImage& glow = pictures_.glow();
    if (!isRunningPhase(phase_) && !glow.isNull() && from.centre != to.centre) {
        for (const IllustrationPose* pose : {&from, &to}) {
            changed += area(glow, glow.rect(), pose->centre);
        }
    }
    if (from.turn != to.turn || from.centre != to.centre) {
        for (const IllustrationPose* pose : {&from, &to}) {
            const QImage& picture = pictures_.turned(pose->turn);
            changed += area(picture, pictures_.turnedArea(pose->turn), pose->centre);
        }
    }
    if (illustrationStyle(phase_).shadowFollowsBob &&
        (from.shadow != to.shadow || from.shadowCentre != to.shadowCentre)) {
        for (const IllustrationPose* pose : {&from, &to}) {
            const QImage& shadow = pictures_.turnedShadow(pose->shadow);
            changed += area(shadow, pictures_.turnedShadowArea(pose->shadow), pose->shadowCentre);
        }
    }
    return changed & rect();
}

void SmartCareTaskCard::paintCachedIllustration(QPainter& painter, const QRect& area,
                                                const IllustrationPose& pose, bool clippedToArea) {
    const double ratio = kit::paintedRatio(*this);
    const auto at = [ratio](const QImage& image, const QPoint& centre) {
        return QPointF(centre) / ratio - pivot(image);
    };
    if (!isRunningPhase(phase_)) {
        const QImage& glow = pictures_.glow();
        const QRectF glowArea(at(glow, pose.centre), logicalSize(glow));
        const QRectF screened = glowArea.intersected(area);
        if (!clippedToArea || !screenOntoImage(painter, glow, glowArea.topLeft(), screened)) {
            kit::paintScreenBlended(painter, [&](QPainter& p) {
                kit::drawInBands(p, screened, [&] { p.drawImage(glowArea.topLeft(), glow); });
            });
        }
    }
    const QImage* shadow =
        illustrationStyle(phase_).shadowFollowsBob ? &pictures_.turnedShadow(pose.shadow) : nullptr;
    const QImage& picture = pictures_.turned(pose.turn);
    kit::drawInBands(painter, QRectF(area), [&] {
        if (shadow != nullptr) {
            painter.drawImage(at(*shadow, pose.shadowCentre), *shadow);
        }
        painter.drawImage(at(picture, pose.centre), picture);
    });
}

SmartCareTaskCard::HaloPlacement SmartCareTaskCard::haloPlacement(double t) const {
    const double W = width();
    const double H = height();
    const double S = pictureSize();
    if (S <= 0 || pictures_.halo().isNull()) {
        return {};
    }
    const IllustrationMotion motion = illustrationMotion(phase_, t, bobPhase_);
    const IllustrationOffset offset = pictureOffset(S, motion.bob);
    const double f = pictures_.fits(S) ? 1 : S / pictures_.size();
    return {true, QPointF(W / 2 + offset.x, H / 2 + offset.y), f * motion.pulse / pictures_.pulse(),
            f};
}

QRect SmartCareTaskCard::haloPatch(double from, double to) const {
    // Where the halo lies at either moment, on the light's small pixels, and one more all
    // round for the smoothing of its scaling.
    QRectF covered;
    for (const double t : {from, to}) {
        const HaloPlacement halo = haloPlacement(t);
        if (halo.drawn) {
            const QSizeF outer = logicalSize(pictures_.halo()) * halo.scale;
            const QSizeF core = logicalSize(pictures_.haloCore()) * halo.coreScale;
            const QSizeF half = outer.expandedTo(core) / 2;
            covered |= QRectF(halo.centre - QPointF(half.width(), half.height()), 2 * half);
        }
    }
    const double k = kGlowScale;
    const QRectF small(covered.topLeft() * k, covered.size() * k);
    return small.toAlignedRect().adjusted(-1, -1, 1, 1) & QRect(QPoint(), running_.lightSize());
}

bool SmartCareTaskCard::renderRunningSprites() {
    return running_.prepare(size(), role_ == SmartCareCardRole::hero,
                            themeQColor(module_->themeColor()));
}

void SmartCareTaskCard::renderLight(double glowMoment, double haloMoment, const QRect& area) {
    // The picture's halo of its own moment, screened just after the glows.
    running_.renderLight(glowMoment, area, [&](QPainter& layer) {
        const HaloPlacement halo = haloPlacement(haloMoment);
        if (!halo.drawn) {
            return;
        }
        layer.setOpacity(illustrationStyle(phase_).opacity);
        layer.translate(halo.centre);
        drawCentred(layer, pictures_.halo(), halo.scale);
        drawCentred(layer, pictures_.haloCore(), halo.coreScale);
    });
}

void SmartCareTaskCard::composeRunning(const QRegion& region) {
    // Once the texts have come in, they and the outline go down as one picture.
    const bool settled = transition_->value() >= 1 && leaving_.isNull();
    if (settled && (runningCover_.size() != surface().size() ||
                    coverOf_ != std::pair(content().cacheKey(), outline().cacheKey()))) {
        runningCover_ = content().copy();
        QPainter cover(&runningCover_);
        cover.drawImage(QPointF(0, 0), outline());
        coverOf_ = {content().cacheKey(), outline().cacheKey()};
        runningCoverArea_ = pictures_.covered(Layer::content) + pictures_.covered(Layer::outline);
    }
    running_.compose(
        region, surface(), settled ? runningCover_ : outline(),
        settled ? runningCoverArea_ : pictures_.covered(Layer::outline),
        [&](QPainter& painter, const QRect& area) {
            paintIllustration(painter, area, shown_.time, false);
        },
        settled ? std::function<void(QPainter&)>()
                : [&](QPainter& painter) { paintContent(painter); });
}

bool SmartCareTaskCard::fitsSprites() const {
    return pictures_.fits(pictureSize());
}

void SmartCareTaskCard::showRunningAt(double now) {
    shown_.valid = true;
    shown_.time = now;
    shown_.glowTime = now;
    shown_.haloTime = now;
    renderLight(now, now, QRect(QPoint(), running_.lightSize()));
    running_.renderLit(surface(), QRegion(rect()));
    running_.renderBandLight(scanBandOffset(now - bandStart_));
    if (fitsSprites()) {
        shown_.pose = illustrationPose(now);
    }
}

void SmartCareTaskCard::runningFrame(double now) {
    const double S = pictureSize();
    bool made = renderRunningSprites();
    if (S > 0) {
        made = renderSprites(S) || made;
    }
    const bool posed = S > 0 && fitsSprites();
    if (made || !shown_.valid || !running_.prepared() || (S > 0 && !posed)) {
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
            glowsMoved ? QRect(QPoint(), running_.lightSize()) : haloPatch(shown_.haloTime, now);
        if (glowsMoved) {
            shown_.glowTime = now;
        }
        shown_.haloTime = now;
        const QImage before = running_.light();
        renderLight(shown_.glowTime, shown_.haloTime, area);
        dirty = pictureChange(before, running_.light(), kGlowScale, rect());
        running_.renderLit(surface(), dirty);
    }
    dirty += running_.renderBandLight(scanBandOffset(now - bandStart_));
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
        // Composed now; the paint only copies it.
        composeRunning(dirty);
        composed_ += dirty;
        updatePart(dirty);
    }
}

void SmartCareTaskCard::paintEvent(QPaintEvent* event) {
    const QRectF card(rect());
    if (card.isEmpty()) {
        return;
    }
    const double ratio = kit::paintedRatio(*this);
    if (pictures_.stale(Layer::surface, size(), ratio)) {
        renderSurface();
    }
    if (pictures_.stale(Layer::content, size(), ratio)) {
        renderContent();
    }
    const double t = kit::FrameClock::shared().now();
    const bool running = isRunningPhase(phase_);
    const QColor theme = themeQColor(module_->themeColor());
    const QColor outline = running ? withAlpha(theme, 0.34) : white(0.08 + 0.10 * hover_->amount());
    // Stroked once: a frame that lays down the picture's patch only copies the outline's
    // part of it, where stroking the whole path again costs as much as the picture.
    if (pictures_.stale(Layer::outline, size(), ratio, outline.rgba())) {
        QPainter stroke(&pictures_.redraw(Layer::outline, size(), ratio, outline.rgba()));
        stroke.setRenderHint(QPainter::Antialiasing);
        kit::strokeContinuousOutline(stroke, card, kTaskCardRadius, outline);
    }
    if (running) {
        paintRunning(event, t);
        return;
    }
    QPainter painter(this);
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
    const double S = pictureSize();
    bool made = renderRunningSprites();
    if (S > 0) {
        made = renderSprites(S) || made;
    }
    if (made || !shown_.valid || running_.lit().size() != surface().size()) {
        showRunningAt(t);
        composeRunning(QRegion(rect()));
    } else {
        // What a frame composed already is only copied.
        composeRunning(event->region() - composed_);
    }
    composed_ = QRegion();
    QPainter painter(this);
    painter.setOpacity(opacity_->value());
    for (const QRect& area : event->region()) {
        painter.save();
        painter.setClipRect(area);
        kit::drawInBands(painter, QRectF(area),
                         [&] { painter.drawImage(QPointF(0, 0), running_.frame()); });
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
        // The outline is clear but for its edge: laid down only there.
        for (const QRect& part : pictures_.covered(Layer::outline) & piece) {
            painter.setClipRect(part);
            kit::drawInBands(painter, QRectF(part),
                             [&] { painter.drawImage(QPointF(0, 0), outline()); });
        }
        painter.restore();
    }
}

void SmartCareTaskCard::paintLayers(QPainter& painter, const QRect& area, double t,
                                    bool clippedToArea) {
    // The still layers in bands too: a tall blend through a clip wakes Qt's pool.
    kit::drawInBands(painter, QRectF(area), [&] { painter.drawImage(QPointF(0, 0), surface()); });
    paintIllustration(painter, area, t, clippedToArea);
    if (clippedToArea && transition_->value() >= 1 && leaving_.isNull()) {
        // Settled texts lie where their picture is not clear, and a point round it for the
        // smoothing of where they are laid down.
        for (const QRect& part : pictures_.covered(Layer::content) & area) {
            painter.save();
            painter.setClipRect(part);
            kit::drawInBands(painter, QRectF(part), [&] { paintContent(painter); });
            painter.restore();
        }
    } else {
        kit::drawInBands(painter, QRectF(area), [&] { paintContent(painter); });
    }
    if (hover_->amount() > 0) {
        painter.fillRect(rect(), white(0.055 * hover_->amount()));
    }
}

void SmartCareTaskCard::paintIllustration(QPainter& painter, const QRect& area, double t,
                                          bool clippedToArea) {
    const double W = width();
    const double H = height();
    const double S = pictureSize();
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
    const double f = pictures_.fits(S) ? 1 : S / pictures_.size();
    // Made of pictures drawn once for each step of the motion reached, laid down at whole
    // pixels; drawn afresh only while its size changes.
    const bool cached =
        f == 1 && (running || (!pictures_.glow().isNull() && motion.pulse == pictures_.pulse()));
    if (cached) {
        // What the last frame showed, so a repaint of part of the card matches the rest.
        paintCachedIllustration(painter, area,
                                running || restingPosed_ ? shown_.pose : illustrationPose(t),
                                clippedToArea);
        return;
    }
    const IllustrationOffset offset = pictureOffset(S, motion.bob);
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
            drawCentred(p, pictures_.halo(), f * motion.pulse / pictures_.pulse());
            drawCentred(p, pictures_.haloCore(), f);
        });
    }
    const double shadowY = style.shadowFollowsBob ? 9 - motion.bob : 5;
    painter.translate(centre);
    painter.rotate(motion.wobble);
    painter.save();
    painter.translate(0, shadowY);
    drawCentred(painter, pictures_.shadow(), f);
    painter.restore();
    drawCentred(painter, pictures_.picture(), f);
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
    paintLayer(painter, content(), p, from + (1 - from) * p);
}

void SmartCareTaskCard::renderContent() {
    QPainter painter(&pictures_.redraw(Layer::content, size(), kit::paintedRatio(*this)));
    drawContent(painter);
}

void SmartCareTaskCard::paintPicturedTexts(QPainter& painter) {
    painter.save();
    painter.setOpacity(painter.opacity() * opacity_->value() *
                       std::clamp(transition_->value(), 0.0, 1.0));
    drawContent(painter);
    painter.restore();
}

void SmartCareTaskCard::drawContent(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double W = width();
    const double H = height();
    const QColor theme = themeQColor(module_->themeColor());
    const QColor primary = kit::toQColor(primaryTextColor());
    const QColor secondary = kit::toQColor(secondaryTextColor());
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
            // A name too long for the line takes a second one rather than losing its end.
            drawWrapped(painter, name, kit::systemFont(16, FontWeight::semibold), primary,
                        QRectF(16 + 14, 16, W - 46, 20), 2, Qt::AlignLeft, false);
        }
        if (!mini_->isPresent() && !displayPath_.empty()) {
            const double size = hero ? 14 : 12;
            const QFont mono = kit::systemFont(size, FontWeight::medium, FontDesign::monospaced);
            const double bottom = hero ? 30 : 16;
            const double lineHeight = QFontMetricsF(mono).height();
            const QRectF box(24, H - bottom - lineHeight, W - 48, lineHeight);
            const QString path = kit::nameText(displayPath_);
            if (hero) {
                // A dark green read on junk's glow alone (2.3:1 on the orange, blue and violet
                // ones): the hero's path is light, on the legible floor. The floor spans the
                // line's whole box, so a new path repaints only its own text.
                kit::paintTextFloor(painter, box);
            }
            drawLine(path, mono, hero ? secondary : withAlpha(theme, 0.75), box,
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
        const double nameLine = QFontMetricsF(nameFont).height();
        // A name wider than the card takes a second line rather than losing its end.
        const double nameHeight =
            drawWrapped(painter, name, nameFont, primary,
                        QRectF(left + symbolWidth, 16, blockWidth - symbolWidth, nameLine), 2,
                        Qt::AlignLeft, true);
        if (failed) {
            kit::paintSymbol(painter, "exclamationmark.triangle.fill",
                             QRectF(left, 16, 15, nameLine), 14, QColor(255, 149, 0, 204));
        }
        // The card's own fade (0.8 while pending) makes these fainter than a running card's;
        // drawn in the secondary colour under it they would read below 4.5:1.
        drawWrapped(painter, name, nameFont, primary,
                    QRectF(left + symbolWidth, 16, blockWidth - symbolWidth, nameLine), 2,
                    Qt::AlignLeft, false);
        drawLine(status, statusFont, primary,
                 QRectF(left, 16 + nameHeight + 4, blockWidth, QFontMetricsF(statusFont).height()),
                 Qt::AlignLeft | Qt::AlignVCenter, Qt::ElideRight);
        return;
    }
    const bool compact = role_ == SmartCareCardRole::compact;
    // The status line in the whole secondary colour: dimmed further it read about 4:1 on the
    // card, too faint for its size.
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
        // The column keeps clear of the picture (completedCardLayout).
        const QRectF box = completed_.column;
        const CompletedColumn column =
            fitCompletedColumn(*module_, compact, box.width(), completedBottom());
        drawWrapped(painter, name, nameFont, secondary,
                    QRectF(box.left() + 14, 18 + 10 - nameLine / 2, box.width() - 14, 0), 2,
                    Qt::AlignLeft, false);
        drawWrapped(painter, qtText(resultLine(*module_)), column.result.font, primary,
                    QRectF(box.left(), column.resultTop, box.width(), column.result.height),
                    static_cast<int>(column.result.lines.size()), Qt::AlignLeft, false);
        if (column.statusHeight > 0) {
            drawLine(status, statusFont, secondary,
                     QRectF(box.left(), column.statusTop(), box.width(), statusHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, Qt::ElideRight);
        }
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
    // A name too long for one line takes a second one instead of losing its end; the lines
    // keep clear of the View button and the picture (resultLayout).
    const QRectF nameBox = result_.nameBox;
    drawWrapped(painter, name, nameFont, primary,
                QRectF(nameBox.topLeft(), QSizeF(nameBox.width(), 0)), 2, Qt::AlignLeft, false);
    const QRectF footer = result_.footerBox;
    const QRectF statusBox(footer.left(), footer.bottom() - statusHeight, footer.width(),
                           statusHeight);
    drawLine(status, statusFont, secondary, statusBox, Qt::AlignLeft | Qt::AlignVCenter,
             Qt::ElideRight);
    const FittedResult result =
        fitResult(qtText(resultLine(*module_)), compact ? 26 : 30, 0.75, footer.width());
    drawWrapped(painter, qtText(resultLine(*module_)), result.font, primary,
                QRectF(footer.left(), statusBox.top() - kResultLineGap - result.height,
                       footer.width(), result.height),
                2, Qt::AlignLeft, false);
}

}  // namespace brivane::smartcare::ui
