#include "app/kit/still_layers.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsEffect>
#include <QPaintEvent>
#include <QPainter>
#include <QSet>
#include <cmath>

#include "app/kit/painting.h"

namespace brivane::kit {

namespace {

// Rounds of painting what waits and drawing its pictures again before a step gives up on
// the pictures.
constexpr int kRounds = 3;

QSet<const QObject*>& liveWidgets() {
    static QSet<const QObject*> widgets;
    return widgets;
}

std::vector<StillLayers*>& instances() {
    static std::vector<StillLayers*> all;
    return all;
}

// Qt fills such a widget's background itself before its paint event, where no filter can
// leave it out: laid over its picture, a translucent fill would count twice.
bool paintsOwnBackground(const QWidget* widget) {
    return (widget->autoFillBackground() || widget->testAttribute(Qt::WA_StyledBackground)) &&
           !widget->testAttribute(Qt::WA_OpaquePaintEvent) &&
           !widget->testAttribute(Qt::WA_NoSystemBackground);
}

// Keeps Qt from filling the widgets' backgrounds while it lives. The attribute is only read
// when Qt paints: setting and clearing it asks for no paint.
class SkippedBackgrounds {
  public:
    explicit SkippedBackgrounds(const std::vector<QPointer<QWidget>>& widgets) : widgets_(widgets) {
        for (const auto& widget : widgets_) {
            if (widget != nullptr) {
                widget->setAttribute(Qt::WA_NoSystemBackground, true);
            }
        }
    }
    ~SkippedBackgrounds() {
        for (const auto& widget : widgets_) {
            if (widget != nullptr) {
                widget->setAttribute(Qt::WA_NoSystemBackground, false);
            }
        }
    }
    SkippedBackgrounds(const SkippedBackgrounds&) = delete;
    SkippedBackgrounds& operator=(const SkippedBackgrounds&) = delete;

  private:
    const std::vector<QPointer<QWidget>>& widgets_;
};

// Qt draws a widget with an effect at twice its place when a widget holding it is rendered
// into a picture; painted live, it is drawn where it is.
bool paintsLive(const QWidget* widget) {
    const QGraphicsEffect* effect = widget->graphicsEffect();
    return (effect != nullptr && effect->isEnabled()) || liveWidgets().contains(widget);
}

long long pixelsIn(const QRegion& region) {
    long long pixels = 0;
    for (const QRect& rect : region) {
        pixels += static_cast<long long>(rect.width()) * rect.height();
    }
    return pixels;
}

// Whether the widget's corner lies on a pixel of the window: at a pixel ratio such as 1.5 a
// widget may start amid a pixel, and its picture, drawn from a whole pixel, would be laid
// down half a pixel off what it paints itself.
bool onPixelGrid(const QWidget* widget, const QWidget* window) {
    const double ratio = widget->devicePixelRatioF();
    const QPointF at = QPointF(widget->mapTo(window, QPoint())) * ratio;
    return std::abs(at.x() - std::round(at.x())) < 1e-6 &&
           std::abs(at.y() - std::round(at.y())) < 1e-6;
}

// Paints what waits to be painted in the window, now.
void paintPending(QWidget* window) {
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(window, &request);
}

}  // namespace

StillLayers::StillLayers(QWidget* backdrop) : QObject(backdrop), backdrop_(backdrop) {
    // Ahead of the widgets' own filters: a shadow cast on a parent paints from the parent's.
    QCoreApplication::instance()->installEventFilter(this);
    instances().push_back(this);
}

StillLayers::~StillLayers() {
    QCoreApplication::instance()->removeEventFilter(this);
    std::erase(instances(), this);
}

void StillLayers::paintLive(QWidget* widget) {
    if (widget == nullptr || liveWidgets().contains(widget)) {
        return;
    }
    liveWidgets().insert(widget);
    QObject::connect(widget, &QObject::destroyed,
                     [](QObject* gone) { liveWidgets().remove(gone); });
    widget->update();  // out of any picture it is in
}

qsizetype StillLayers::pictureBytes() const {
    qsizetype bytes = 0;
    for (const Picture& picture : pictures_) {
        bytes += picture.image.sizeInBytes();
    }
    return bytes;
}

qsizetype StillLayers::allPictureBytes() {
    qsizetype bytes = 0;
    for (const StillLayers* layers : instances()) {
        bytes += layers->pictureBytes();
    }
    return bytes;
}

void StillLayers::step() {
    if (backdrop_ != nullptr) {
        layDownOver(QRegion(backdrop_->rect()));
    }
}

void StillLayers::stepSoon() {
    if (stepPending_) {
        return;
    }
    stepPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            stepPending_ = false;
            step();
        },
        Qt::QueuedConnection);
}

void StillLayers::repaintLive(QWidget* widget) {
    bool live = false;
    for (const QWidget* at = widget; at != nullptr && !live; at = at->parentWidget()) {
        live = paintsLive(at);
    }
    QWidget* window = widget->window();
    for (StillLayers* layers : instances()) {
        QWidget* backdrop = layers->backdrop_;
        if (!live || backdrop == nullptr || backdrop == widget || backdrop->window() != window ||
            !backdrop->isVisible() || !widget->isVisible() || backdrop->isAncestorOf(widget)) {
            continue;
        }
        if (layers->mostlyLive_) {
            break;
        }
        if (!layers->stepPending_) {
            const QPoint at = widget->mapTo(window, QPoint()) - backdrop->mapTo(window, QPoint());
            layers->layDownOver(QRegion(QRect(at, widget->size())) & backdrop->rect());
        }
        return;
    }
    widget->update();
}

void StillLayers::layDownOver(const QRegion& region) {
    QWidget* backdrop = backdrop_;
    if (backdrop == nullptr) {
        return;
    }
    // Hidden, it is painted once it shows; asked amid a paint, once that is over.
    if (!backdrop->isVisible() || mode_ != Mode::live) {
        backdrop->update(region);
        return;
    }
    if (backdrop->devicePixelRatioF() < 1) {
        // Below a pixel ratio of 1 Qt's painter draws a point to a pixel, while it clips each
        // widget to its size at the ratio, by where it lies in the window: no picture shows
        // what the widget paints there. The step paints as usual, now, with what waits.
        backdrop->repaint(region);
        return;
    }
    collect();
    if (mostlyLive_) {
        // Little would come from pictures, and painting what waits first would paint
        // what moves live twice a step: the backdrop is repainted as any widget is.
        backdrop->update(region);
        return;
    }
    QWidget* window = backdrop->window();
    // Drawing a picture may lay out or move what it holds, which then waits too: laid down
    // while a paint still waits, the region would leave that paint out of its picture.
    bool settled = false;
    for (int round = 0; round < kRounds && !settled; ++round) {
        paintPending(window);
        collect();
        settled = true;
        for (Picture& picture : pictures_) {
            if (!picture.live && !picture.stale.isEmpty()) {
                redraw(picture);
                settled = false;
            }
        }
    }
    if (!settled) {
        // Something asks to be painted again at each paint: painted as usual, it is shown.
        backdrop->update(region);
        return;
    }
    mode_ = Mode::layingDown;
    {
        // Their backgrounds are in the pictures.
        const SkippedBackgrounds skipped(ownBackgrounds_);
        backdrop->repaint(region);
    }
    mode_ = Mode::live;
}

void StillLayers::collect() {
    std::vector<Picture> previous = std::move(pictures_);
    pictures_.clear();
    index_.clear();
    ownBackgrounds_.clear();
    liveBackgrounds_.clear();
    QRegion live;
    QWidget* window = backdrop_->window();
    const QPoint origin = backdrop_->mapTo(window, QPoint());
    for (QWidget* below = backdrop_; below != nullptr && !below->isWindow();
         below = below->parentWidget()) {
        bool above = false;
        for (QObject* object : below->parentWidget()->children()) {
            if (object == below) {
                above = true;
                continue;
            }
            if (!above || !object->isWidgetType()) {
                continue;
            }
            auto* widget = static_cast<QWidget*>(object);
            if (widget->isWindow() || !widget->isVisible()) {
                continue;
            }
            Picture picture;
            for (Picture& kept : previous) {
                if (kept.widget == widget) {
                    picture = std::move(kept);
                    break;
                }
            }
            if (picture.widget == nullptr) {
                picture.widget = widget;
                picture.stale = QRegion(widget->rect());
            }
            const bool wasLive = picture.live;
            picture.live = paintsLive(widget) || !onPixelGrid(widget, window);
            if (wasLive && !picture.live) {
                picture.stale = QRegion(widget->rect());  // its paints went by untracked
            }
            const QPoint at = widget->mapTo(window, QPoint()) - origin;
            if (picture.live) {
                live += QRect(at, widget->size());
            } else {
                survey(widget, at, false, live);
            }
            index_.insert(widget, pictures_.size());
            pictures_.push_back(std::move(picture));
        }
    }
    const QRect all = backdrop_->rect();
    mostlyLive_ = 2 * pixelsIn(live & all) > static_cast<long long>(all.width()) * all.height();
}

void StillLayers::survey(QWidget* widget, QPoint at, bool live, QRegion& liveArea) {
    if (!live && paintsLive(widget)) {
        live = true;
        liveArea += QRect(at, widget->size());
    }
    if (paintsOwnBackground(widget)) {
        (live ? liveBackgrounds_ : ownBackgrounds_).emplace_back(widget);
    }
    for (QObject* object : widget->children()) {
        if (!object->isWidgetType()) {
            continue;
        }
        auto* child = static_cast<QWidget*>(object);
        if (!child->isWindow() && child->isVisible()) {
            survey(child, at + child->pos(), live, liveArea);
        }
    }
}

void StillLayers::redraw(Picture& picture) {
    QWidget* widget = picture.widget;
    const double ratio = widget->devicePixelRatioF();
    const QSize pixels(static_cast<int>(std::ceil(widget->width() * ratio)),
                       static_cast<int>(std::ceil(widget->height() * ratio)));
    if (picture.image.size() != pixels || picture.image.devicePixelRatio() != ratio) {
        picture.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        picture.image.setDevicePixelRatio(ratio);
        picture.stale = QRegion(widget->rect());
    }
    const QRegion stale = picture.stale & widget->rect();
    picture.stale = QRegion();
    if (stale.isEmpty()) {
        return;
    }
    {
        QPainter clear(&picture.image);
        clear.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& rect : stale) {
            clear.fillRect(rect, Qt::transparent);
        }
    }
    mode_ = Mode::drawing;
    {
        // Painted live over the picture, background and all.
        const SkippedBackgrounds skipped(liveBackgrounds_);
        widget->render(&picture.image, stale.boundingRect().topLeft(), stale,
                       QWidget::DrawChildren);
    }
    mode_ = Mode::live;
    redrawnPixels_ += pixelsIn(stale);
}

StillLayers::Owner StillLayers::ownerOf(QWidget* widget) {
    bool live = false;
    for (QWidget* at = widget; at != nullptr; at = at->parentWidget()) {
        live = live || paintsLive(at);
        const auto found = index_.constFind(at);
        if (found != index_.constEnd()) {
            Picture& picture = pictures_[*found];
            // Else it is gone and its address taken again by a widget that may lie in
            // another picture, further up.
            if (picture.widget == at) {
                return {&picture, live || picture.live};
            }
        }
        if (at->isWindow()) {
            break;
        }
    }
    return {};
}

void StillLayers::release(QWidget* widget) {
    if (widget == backdrop_) {
        // Hidden, it lays nothing down: the pictures are drawn again once it shows.
        pictures_.clear();
        index_.clear();
        return;
    }
    const auto found = index_.constFind(widget);
    if (found != index_.constEnd() && pictures_[*found].widget == widget) {
        // Gone from over the backdrop: its picture is drawn again if it shows.
        Picture& picture = pictures_[*found];
        picture.image = QImage();
        picture.stale = QRegion(widget->rect());
    }
}

bool StillLayers::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Hide && watched->isWidgetType()) {
        release(static_cast<QWidget*>(watched));
        return false;
    }
    if (event->type() == QEvent::ChildRemoved) {
        // Deleted, or taken from over the backdrop.
        const QObject* child = static_cast<QChildEvent*>(event)->child();
        for (Picture& picture : pictures_) {
            if (picture.widget == nullptr || picture.widget == child) {
                picture.image = QImage();
                picture.stale =
                    picture.widget != nullptr ? QRegion(picture.widget->rect()) : QRegion();
            }
        }
        return false;
    }
    if (event->type() != QEvent::Paint || !watched->isWidgetType()) {
        return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    const Owner owner = ownerOf(widget);
    if (owner.picture == nullptr) {
        return false;
    }
    Picture& picture = *owner.picture;
    const QRegion& region = static_cast<QPaintEvent*>(event)->region();
    switch (mode_) {
        case Mode::live:
            // Live or not: what just began to paint live is still in the picture.
            if (!picture.live) {
                picture.stale += region.translated(widget->mapTo(picture.widget, QPoint()));
            }
            return false;
        case Mode::drawing:
            return owner.live;  // painted over the pictures, not into them
        case Mode::layingDown:
            if (owner.live) {
                return false;
            }
            if (widget == picture.widget) {
                layDown(picture, region);
            }
            return true;
    }
    return false;
}

void StillLayers::layDown(Picture& picture, const QRegion& region) {
    QPainter painter(picture.widget);
    const double ratio = picture.image.devicePixelRatio();
    for (const QRect& rect : region) {
        const QRectF source(QPointF(rect.topLeft()) * ratio, QSizeF(rect.size()) * ratio);
        drawInBands(painter, QRectF(rect),
                    [&] { painter.drawImage(QRectF(rect), picture.image, source); });
    }
}

}  // namespace brivane::kit
