#include "radar/ui/particle_cloud_canvas.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QSemaphore>
#include <QThreadPool>
#include <QWheelEvent>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

#include "app/kit/frame_clock.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/painting.h"
#include "app/shell/animation_transaction.h"
#include "platform/core/trace.h"
#include "platform/qt/file_icons.h"
#include "platform/text/localization.h"
#include "radar/residual_radar_view_model.h"
#include "radar/ui/radar_controls.h"
#include "radar/ui/radar_hit_trace.h"
#include "radar/ui/radar_palette.h"

namespace brivane::radar::ui {

namespace {

using Property = ResidualRadarViewModel::Property;

// Pool threads painting bands at once.
constexpr int kBandPainters = 6;
// How many recorded ops the bands are handed at a time.
constexpr std::size_t kPublishEvery = 256;

double clockNow() {
    return kit::FrameClock::shared().now();
}

QPointF toQt(RadarVector v) {
    return {v.x, v.y};
}

CanvasTransform blend(const CanvasTransform& from, const CanvasTransform& to, double t) {
    CanvasTransform out = to;
    out.panFinal = {from.panFinal.x + (to.panFinal.x - from.panFinal.x) * t,
                    from.panFinal.y + (to.panFinal.y - from.panFinal.y) * t};
    out.zoomFinal = from.zoomFinal + (to.zoomFinal - from.zoomFinal) * t;
    return out;
}

}  // namespace

ParticleCloudCanvas::ParticleCloudCanvas(std::shared_ptr<ResidualRadarViewModel> model,
                                         QWidget* parent)
    : QWidget(parent), model_(std::move(model)), motion_([] { return clockNow(); }) {
    setObjectName(QStringLiteral("particleCloudCanvas"));
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    setAttribute(Qt::WA_AcceptTouchEvents);
    RadarCapsuleButton::Look look;
    look.symbol = "arrow.up.left.and.down.right.magnifyingglass";
    look.fill = QColor(0, 0, 0, 77);
    look.stroke = kit::white(0.16);
    look.foreground = kit::white(0.92);
    look.shadow = true;
    reset_ = new RadarCapsuleButton(
        kit::qtText(platform::L("residual.cloud.reset_view", "Reset View")), look, this);
    reset_->setObjectName(QStringLiteral("radarResetView"));
    reset_->hide();
    connect(reset_, &QAbstractButton::clicked, this, [this] { resetViewAnimated(); });

    connections_.emplace_back(model_->changed.connect([this](Property property) {
        switch (property) {
            case Property::system:
                if (model_->system().particles.size() != lastParticleCount_)
                    syncMotionEngine();
                break;
            case Property::selectedID:
                updateFocus();
                break;
            case Property::hoveredID:
                retargetTweens();
                break;
            case Property::showEdgeLabels:
            case Property::iconCache:
                update();
                break;
            default:
                break;
        }
    }));
    connections_.emplace_back(model_->graphPruned.connect(
        [this](const std::vector<std::int64_t>& kept) { onPruned(kept); }));
    connections_.emplace_back(platform::qt::IconCache::shared().iconReady().connect(
        [this](const std::string&) { update(); }));
}

ParticleCloudCanvas::~ParticleCloudCanvas() {
    if (subscription_ != 0)
        kit::FrameClock::shared().unsubscribe(subscription_);
}

void ParticleCloudCanvas::syncMotionEngine() {
    const ParticleSystem& system = model_->system();
    lastParticleCount_ = system.particles.size();
    if (const auto& prebaked = model_->prebakedMotion())
        motion_.install(system.particles, system.links, *prebaked);
    updateFocus();
    wake();
}

void ParticleCloudCanvas::onPruned(const std::vector<std::int64_t>& kept) {
    // The cloud keeps moving after a clean: the running layout is carried over.
    const ParticleSystem& system = model_->system();
    motion_.remap(kept, system.particles, system.links);
    lastParticleCount_ = system.particles.size();
    updateFocus();
    wake();
}

void ParticleCloudCanvas::updateFocus() {
    focusSet_ = computeFocusSet(model_->system().particles, model_->selectedID());
    retargetTweens();
}

void ParticleCloudCanvas::retargetTweens() {
    const double now = clockNow();
    const auto& selected = model_->selectedID();
    const auto& hovered = model_->hoveredID();
    std::unordered_map<platform::Uuid, NodeTweens> next;
    for (const Particle& particle : model_->system().particles) {
        if (particle.depth > 2)
            continue;
        NodeTweens tweens;
        if (const auto found = tweens_.find(particle.id); found != tweens_.end())
            tweens = found->second;
        tweens.hover.retarget(hovered == particle.id ? 1 : 0, now, nodeHoverAnimation());
        tweens.select.retarget(selected == particle.id ? 1 : 0, now, nodeSelectionAnimation());
        tweens.dim.retarget(selected && !focusSet_.contains(particle.id) ? 1 : 0, now,
                            nodeDimAnimation());
        next.emplace(particle.id, tweens);
    }
    tweens_ = std::move(next);
    wake();
    update();
}

CanvasFrame ParticleCloudCanvas::frame() const {
    return CanvasFrame{&model_->system().particles, &motion_.positions, motion_.elapsedSeconds,
                       RadarVector{width() / 2.0, height() / 2.0}};
}

CanvasTransform ParticleCloudCanvas::drawnTransform(double now) const {
    if (!resetFrom_)
        return view_;
    return blend(*resetFrom_, view_, resetProgress_.value(now));
}

QPointF ParticleCloudCanvas::screenPosition(std::size_t index) const {
    const CanvasFrame f = frame();
    return toQt(drawnTransform(clockNow()).toScreen(f.at(index), f.centre));
}

std::optional<RadarVector> ParticleCloudCanvas::contentPoint(QPointF widgetPoint) const {
    const RadarVector centre{width() / 2.0, height() / 2.0};
    const RadarVector content =
        drawnTransform(clockNow()).toContent({widgetPoint.x(), widgetPoint.y()}, centre);
    // The hit layer covers the content's own rectangle, scaled and moved with it.
    if (content.x < 0 || content.y < 0 || content.x > width() || content.y > height())
        return std::nullopt;
    return content;
}

bool ParticleCloudCanvas::somethingMoves(double now) const {
    if (resetFrom_ && resetProgress_.isMoving(now))
        return true;
    if (resetPresence_.to == 0 && resetPresence_.isMoving(now))
        return true;
    for (const auto& [id, tweens] : tweens_) {
        if (tweens.hover.isMoving(now) || tweens.select.isMoving(now) || tweens.dim.isMoving(now))
            return true;
    }
    return motion_.state && !isLayoutSettled(*motion_.state, motion_.elapsedSeconds);
}

void ParticleCloudCanvas::wake() {
    if (subscription_ == 0 && isVisible() && somethingMoves(clockNow()))
        subscription_ = kit::FrameClock::shared().subscribe(this, [this](double) { frameTick(); });
}

void ParticleCloudCanvas::frameTick() {
    motion_.tick();
    const double now = clockNow();
    if (resetFrom_ && !resetProgress_.isMoving(now))
        resetFrom_.reset();
    update();
    syncResetButton();
    if (!somethingMoves(now) && subscription_ != 0) {
        kit::FrameClock::shared().unsubscribe(subscription_);
        subscription_ = 0;
    }
}

void ParticleCloudCanvas::syncResetButton(const std::optional<Animation>& leaving) {
    const double now = clockNow();
    const bool shown = view_.resetViewShown();
    if (shown) {
        resetPresence_ = CanvasTween::resting(1);
    } else if (resetPresence_.to != 0) {
        if (leaving)
            resetPresence_.retarget(0, now, *leaving);
        else
            resetPresence_ = CanvasTween::resting(0);
    }
    const bool leavingNow = !shown && resetPresence_.isMoving(now);
    reset_->setTrailing(kit::qtText(zoomPercentText(view_.zoom())));
    const bool pressable = shown && view_.resetViewPressable();
    // Leaving, it looks as it did and takes no more clicks.
    reset_->setEnabled(pressable || leavingNow);
    reset_->setAttribute(Qt::WA_TransparentForMouseEvents, !pressable);
    reset_->setPresence(shown ? 1 : leavingNow ? resetPresence_.value(now) : 0);
    if (shown) {
        reset_->resize(reset_->sizeHint());
        reset_->move(width() - 18 - reset_->width() + 6, height() - 18 - reset_->height() + 6);
    }
    reset_->setVisible(shown || leavingNow);
}

void ParticleCloudCanvas::scrollPan(double dx, double dy) {
    view_.panFinal.x += dx;
    view_.panFinal.y += dy;
    syncResetButton();
    update();
}

void ParticleCloudCanvas::resetViewAnimated() {
    const double now = clockNow();
    resetFrom_ = drawnTransform(now);
    resetFrom_->panLive = view_.panLive;
    resetFrom_->zoomLive = view_.zoomLive;
    view_.resetPanAndZoom();
    resetProgress_ = CanvasTween{0, 1, now, resetViewAnimation()};
    syncResetButton(resetViewAnimation());
    wake();
    update();
}

void ParticleCloudCanvas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    backdrop_ = QImage();
    syncResetButton();
}

void ParticleCloudCanvas::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!motion_.isReady)
        syncMotionEngine();
    wake();
}

void ParticleCloudCanvas::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (subscription_ != 0) {
        kit::FrameClock::shared().unsubscribe(subscription_);
        subscription_ = 0;
    }
}

const Particle* ParticleCloudCanvas::particleWithID(const std::optional<platform::Uuid>& id) const {
    if (!id)
        return nullptr;
    for (const Particle& particle : model_->system().particles) {
        if (particle.id == *id)
            return &particle;
    }
    return nullptr;
}

void ParticleCloudCanvas::hover(QPointF widgetPoint) {
    // Outside the scaled content there is no hit layer: the hover has ended.
    const auto point = contentPoint(widgetPoint);
    if (!point) {
        if (model_->hoveredID())
            model_->setHoveredID(std::nullopt);
        return;
    }
    const std::optional<platform::Uuid> hit = hitTestParticle(frame(), *point);
    if (hit == model_->hoveredID())
        return;
    platform::emitTrace(hoverTraceLine(*point, particleWithID(hit)));
    model_->setHoveredID(hit);
}

void ParticleCloudCanvas::tap(QPointF widgetPoint) {
    const auto point = contentPoint(widgetPoint);
    if (!point)
        return;  // outside the scaled content: no tap handler there
    const std::optional<platform::Uuid> hit = hitTestParticle(frame(), *point);
    if (!hit) {
        platform::emitTrace(tapTraceLine(*point, nullptr, TapAction::clear));
        shell::withAnimation(tapClearAnimation(), [&] { model_->setSelectedID(std::nullopt); });
        return;
    }
    const bool deselect = model_->selectedID() == hit;
    platform::emitTrace(tapTraceLine(*point, particleWithID(hit),
                                     deselect ? TapAction::deselect : TapAction::select));
    shell::withAnimation(tapSelectionAnimation(),
                         [&] { model_->setSelectedID(deselect ? std::nullopt : hit); });
}

void ParticleCloudCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (pressAt_ && (event->buttons() & Qt::LeftButton)) {
        const QPoint d = event->position().toPoint() - *pressAt_;
        if (!dragging_ && isPanDrag(d.x(), d.y()))
            dragging_ = true;
        if (dragging_) {
            view_.panLive = {static_cast<double>(d.x()), static_cast<double>(d.y())};
            syncResetButton();
            update();
        }
        return;
    }
    hover(event->position());
}

void ParticleCloudCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    pressAt_ = event->position().toPoint();
    dragging_ = false;
}

void ParticleCloudCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressAt_) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    if (dragging_) {
        view_.panFinal.x += view_.panLive.x;
        view_.panFinal.y += view_.panLive.y;
        view_.panLive = {};
    } else {
        tap(event->position());
    }
    pressAt_.reset();
    dragging_ = false;
    syncResetButton();
    update();
}

void ParticleCloudCanvas::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (model_->hoveredID())
        model_->setHoveredID(std::nullopt);
}

void ParticleCloudCanvas::wheelEvent(QWheelEvent* event) {
    event->accept();
    if (event->modifiers() & Qt::ControlModifier) {
        // A mouse has no pinch: Ctrl and the wheel zoom, within the same limits.
        const double notches = event->angleDelta().y() / 120.0;
        view_.zoomFinal = clampZoom(view_.zoomFinal * std::pow(1.1, notches));
        syncResetButton();
        update();
        return;
    }
    const QPointF pixel = event->pixelDelta();
    const QPointF angle = event->angleDelta();
    const RadarVector delta = wheelPanDelta({pixel.x(), pixel.y()}, {angle.x(), angle.y()});
    scrollPan(delta.x, delta.y);
}

bool ParticleCloudCanvas::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        switch (gesture->gestureType()) {
            case Qt::ZoomNativeGesture:
                view_.zoomLive *= 1 + gesture->value();
                break;
            case Qt::EndNativeGesture:
                if (view_.zoomLive != 1) {
                    view_.zoomFinal = clampZoom(view_.zoomFinal * view_.zoomLive);
                    view_.zoomLive = 1;
                }
                break;
            default:
                break;
        }
        syncResetButton();
        update();
        return true;
    }
    return QWidget::event(event);
}

const QImage& ParticleCloudCanvas::backdrop() {
    const qreal ratio = devicePixelRatioF();
    if (backdrop_.isNull() || backdrop_.size() != size() * ratio) {
        backdrop_ = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        backdrop_.setDevicePixelRatio(ratio);
        backdrop_.fill(Qt::transparent);
        QPainter p(&backdrop_);
        const QPointF centre(width() / 2.0, height() / 2.0);
        p.fillRect(rect(), kit::radialGradient(centre, 30, 0.55 * std::max(width(), height()),
                                               {{0, qColor(radarTeal(), 0.1)},
                                                {0.5, qColor(radarCyan(), 0.04)},
                                                {1, QColor(0, 0, 0, 0)}}));
    }
    return backdrop_;
}

const ParticleCloudCanvas::MeasuredLabel& ParticleCloudCanvas::measuredLabel(
    const std::string& text, const QFont& font) {
    // The same few hundred names every frame: each is measured once. Only plain values
    // are kept, as the frames may be painted on different threads.
    std::string key = text;
    key += '\x1f';
    key += std::to_string(font.pixelSize());
    auto found = labels_.find(key);
    if (found == labels_.end()) {
        if (labels_.size() > 4096)
            labels_.clear();
        MeasuredLabel measured;
        measured.text = kit::qtText(text);
        measured.size = QFontMetricsF(font)
                            .boundingRect(QRectF(0, 0, 200, 60), Qt::AlignCenter, measured.text)
                            .size();
        found = labels_.emplace(std::move(key), std::move(measured)).first;
    }
    return found->second;
}

const QImage* ParticleCloudCanvas::appIconImage(qreal ratio) {
    // Pixmaps belong to the GUI thread: the icon is turned into an image here.
    for (const Particle& particle : model_->system().particles) {
        const auto* app = std::get_if<Particle::AppPayload>(&particle.kind);
        if (app == nullptr)
            continue;
        const auto cached = model_->iconCache().find(app->iconID);
        if (cached == model_->iconCache().end())
            return nullptr;
        const std::optional<QIcon> icon = platform::qt::IconCache::shared().icon(
            platform::qt::IconRequest::application(cached->second.path));
        if (!icon || icon->isNull())
            return nullptr;
        const auto key = std::make_pair(icon->cacheKey(), ratio);
        if (appIconKey_ != key) {
            appIconKey_ = key;
            appIcon_ = icon->pixmap(QSize(72, 72), ratio).toImage();
        }
        return &appIcon_;
    }
    return nullptr;
}

void ParticleCloudCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    painter.drawImage(QPointF(0, 0), backdrop());
    painter.restore();

    const qreal ratio = devicePixelRatioF();
    if (layer_.size() != size() * ratio) {
        layer_ = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        layer_.setDevicePixelRatio(ratio);
        bandImages_.clear();
    }
    const double now = clockNow();
    const QImage* icon = appIconImage(ratio);
    // Qt's raster engine hands every fill of more than about a hundred spans to its global
    // thread pool, in pieces, unless the painting thread is one of that pool's own. With a
    // few thousand links and nodes a frame the hand-offs cost many times the pixels, so the
    // content is recorded and painted on pool threads while this thread waits: in
    // horizontal bands, each on a full-size image of its painter's own, clipped to the band
    // and copied into the layer. Bands need whole device pixels at both ends: a fractional
    // scale paints in one.
    const int rows = layer_.height();
    const int unit = static_cast<int>(ratio);
    const int bands = unit == ratio ? std::min(paintBands_, std::max(1, rows / (8 * unit))) : 1;
    QThreadPool& pool = *QThreadPool::globalInstance();
    QSemaphore done;
    if (bands == 1) {
        beginRecording(now);
        layer_.fill(Qt::transparent);
        pool.reserveThread();
        pool.startOnReservedThread([&] {
            recordContent(now, icon, ratio);
            finishRecording();
            QPainter content(&layer_);
            content.setRenderHint(QPainter::Antialiasing);
            replay(content, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                   false);
            content.end();
            done.release();
        });
        done.acquire();
        painter.drawImage(QPointF(0, 0), layer_);
        return;
    }
    const int workers = std::min(bands, kBandPainters);
    if (static_cast<int>(bandImages_.size()) != workers) {
        bandImages_.clear();
        for (int w = 0; w < workers; ++w) {
            bandImages_.emplace_back(layer_.size(), QImage::Format_ARGB32_Premultiplied);
            bandImages_.back().setDevicePixelRatio(ratio);
        }
    }
    uchar* const layerBits = layer_.bits();
    const auto stride = static_cast<std::size_t>(layer_.bytesPerLine());
    const int logicalWidth = width();
    std::atomic<int> next{0};
    beginRecording(now);
    for (int w = 0; w < workers; ++w) {
        pool.reserveThread();
        pool.startOnReservedThread([&, w] {
            QImage& image = bandImages_[static_cast<std::size_t>(w)];
            uchar* const bits = image.bits();
            QPainter band(&image);
            band.setRenderHint(QPainter::Antialiasing);
            for (int b = next++; b < bands; b = next++) {
                const int top = rows / unit * b / bands * unit;
                const int bottom = b + 1 == bands ? rows : rows / unit * (b + 1) / bands * unit;
                const std::size_t from = static_cast<std::size_t>(top) * stride;
                const std::size_t length = static_cast<std::size_t>(bottom - top) * stride;
                std::memset(bits + from, 0, length);
                band.resetTransform();
                band.setClipRect(QRectF(0, top / ratio, logicalWidth, (bottom - top) / ratio));
                replay(band, top, bottom, true);
                std::memcpy(layerBits + from, bits + from, length);
            }
            band.end();
            done.release();
        });
    }
    // The bands start on what is recorded so far. Pictures made while recording are painted
    // on a pool thread too.
    pool.reserveThread();
    pool.startOnReservedThread([&] {
        recordContent(now, icon, ratio);
        finishRecording();
        done.release();
    });
    done.acquire(workers + 1);
    painter.drawImage(QPointF(0, 0), layer_);
}

void ParticleCloudCanvas::beginRecording(double now) {
    ops_.clear();
    liveOps_.clear();
    // The most a frame can hold: nothing is moved while the bands read it.
    const std::size_t particles = model_->system().particles.size();
    const std::size_t links = model_->system().links.size();
    ops_.reserve(2 * links + 4 * particles);
    liveOps_.reserve(links + particles);
    published_.store(0, std::memory_order_relaxed);
    recording_ = true;
    const CanvasTransform shown = drawnTransform(now);
    const RadarVector centre{width() / 2.0, height() / 2.0};
    const RadarVector pan = shown.panOffset();
    // As the painter's own translate, scale and translate would make it.
    contentTransform_ = QTransform();
    contentTransform_.translate(centre.x + pan.x, centre.y + pan.y);
    contentTransform_.scale(shown.zoom(), shown.zoom());
    contentTransform_.translate(-centre.x, -centre.y);
}

void ParticleCloudCanvas::pushOp(PaintOp&& op) {
    ops_.push_back(std::move(op));
    if (ops_.size() % kPublishEvery == 0) {
        const std::lock_guard lock(publishMutex_);
        published_.store(ops_.size(), std::memory_order_release);
        opsPublished_.notify_all();
    }
}

void ParticleCloudCanvas::finishRecording() {
    const std::lock_guard lock(publishMutex_);
    published_.store(ops_.size(), std::memory_order_release);
    recording_ = false;
    opsPublished_.notify_all();
}

std::size_t ParticleCloudCanvas::opsAfter(std::size_t seen) {
    const std::size_t known = published_.load(std::memory_order_acquire);
    if (known > seen)
        return known;
    std::unique_lock lock(publishMutex_);
    opsPublished_.wait(
        lock, [&] { return published_.load(std::memory_order_acquire) > seen || !recording_; });
    return published_.load(std::memory_order_acquire);
}

void ParticleCloudCanvas::replay(QPainter& painter, int top, int bottom, bool clipped) {
    bool inContent = false;
    bool clipOn = clipped;
    std::size_t known = 0;
    for (std::size_t i = 0;; ++i) {
        if (i == known) {
            known = opsAfter(i);
            if (known == i)
                break;
        }
        const PaintOp& op = ops_[i];
        if (op.bottom <= top || op.top >= bottom)
            continue;
        const bool content = op.kind != PaintOp::Kind::image;
        if (content && !inContent)
            painter.setWorldTransform(contentTransform_);
        else if (!content && inContent)
            painter.resetTransform();
        inContent = content;
        const bool whole = op.kind == PaintOp::Kind::line || op.kind == PaintOp::Kind::live;
        if (clipped && clipOn == whole) {
            clipOn = !clipOn;
            painter.setClipping(clipOn);
        }
        switch (op.kind) {
            case PaintOp::Kind::line:
                painter.setPen(QPen(op.colour, op.size));
                painter.drawLine(op.a, op.b);
                break;
            case PaintOp::Kind::disc:
                painter.setPen(Qt::NoPen);
                painter.setBrush(op.colour);
                painter.drawEllipse(op.a, op.size, op.size);
                break;
            case PaintOp::Kind::ring:
                painter.setBrush(Qt::NoBrush);
                painter.setPen(QPen(op.colour, 1.3));
                painter.drawEllipse(op.a, op.size, op.size);
                break;
            case PaintOp::Kind::image:
                painter.drawImage(op.a, op.image);
                break;
            case PaintOp::Kind::live: {
                const std::lock_guard lock(liveMutex_);
                painter.save();
                liveOps_[op.live](painter);
                painter.restore();
                break;
            }
        }
    }
    if (clipped && !clipOn)
        painter.setClipping(true);
}

void ParticleCloudCanvas::recordContent(double now, const QImage* appIcon, qreal ratio) {
    const CanvasFrame f = frame();
    const std::vector<Particle>& particles = model_->system().particles;
    const QTransform& content = contentTransform_;
    const double zoom = content.m11();
    const double toDevice = zoom * ratio;
    // The device rows within `reach` content points of content heights y0 and y1.
    const auto rowsOf = [&](PaintOp& op, double y0, double y1, double reach) {
        const double d0 = content.map(QPointF(0, y0)).y() * ratio;
        const double d1 = content.map(QPointF(0, y1)).y() * ratio;
        const double pad = reach * toDevice + 3;
        const double lo = std::floor(std::min(d0, d1) - pad);
        const double hi = std::ceil(std::max(d0, d1) + pad);
        // What lies nowhere in particular goes to every band.
        op.top = std::isfinite(lo) ? static_cast<int>(std::clamp(lo, -1e9, 1e9)) : -1'000'000'000;
        op.bottom = std::isfinite(hi) ? static_cast<int>(std::clamp(hi, -1e9, 1e9)) : 1'000'000'000;
    };
    const auto placeImage = [&](const SpriteCache::Placed& placed) {
        if (placed.image.isNull())
            return;
        PaintOp op;
        op.kind = PaintOp::Kind::image;
        op.a = placed.topLeft;
        op.image = placed.image;
        op.top = static_cast<int>(std::floor(placed.topLeft.y() * ratio));
        op.bottom = op.top + placed.image.height() + 1;
        pushOp(std::move(op));
    };
    const auto live = [&](double y, double reach, std::function<void(QPainter&)> paint) {
        PaintOp op;
        op.kind = PaintOp::Kind::live;
        rowsOf(op, y, y, reach);
        op.live = liveOps_.size();
        liveOps_.push_back(std::move(paint));
        pushOp(std::move(op));
    };
    // Pictures are painted with the hints of the painter they are drawn by.
    static const QPainter::RenderHints hints = [] {
        QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&probe);
        painter.setRenderHint(QPainter::Antialiasing);
        return painter.renderHints();
    }();

    // While the zoom moves every frame has a new scale: pictures would be made for one use.
    const bool resting = !resetFrom_ && view_.zoomLive == 1;
    const bool hasSelection = model_->selectedID().has_value();
    const auto& selected = model_->selectedID();
    const auto& hovered = model_->hoveredID();
    const auto inFocus = [&](const Particle& p) { return focusSet_.contains(p.id); };

    if (f.positionsMatch()) {
        // Links.
        for (const ParticleSystem::Link& link : model_->system().links) {
            if (link.source < 0 || link.target < 0 ||
                static_cast<std::size_t>(link.source) >= f.positions->size() ||
                static_cast<std::size_t>(link.target) >= f.positions->size())
                continue;
            const Particle& source = particles[static_cast<std::size_t>(link.source)];
            const Particle& target = particles[static_cast<std::size_t>(link.target)];
            const double e = appearProgress(f.elapsed, target.bornAt);
            if (e <= 0)
                continue;
            const bool dimmed = hasSelection && !inFocus(source) && !inFocus(target);
            const LinkStyle style = linkStyle(source.depth, target.depth, e, dimmed);
            PaintOp op;
            op.kind = PaintOp::Kind::line;
            op.a = toQt(f.at(static_cast<std::size_t>(link.source)));
            op.b = toQt(f.at(static_cast<std::size_t>(link.target)));
            op.colour = qColor(recommendationColor(target.recommend), style.opacity);
            op.size = style.width;
            rowsOf(op, op.a.y(), op.b.y(), style.width);
            pushOp(std::move(op));
        }
        // File leaves.
        for (std::size_t i = 0; i < particles.size(); ++i) {
            const Particle& leaf = particles[i];
            if (leaf.depth != 3)
                continue;
            const double e = appearProgress(f.elapsed, leaf.bornAt);
            if (e <= 0)
                continue;
            const LeafStyle style = leafStyle(leaf.visualRadius, e, hasSelection && !inFocus(leaf),
                                              hovered == leaf.id, selected == leaf.id);
            const QPointF c = toQt(f.at(i));
            const Color& colour = recommendationColor(leaf.recommend);
            PaintOp op;
            op.kind = PaintOp::Kind::disc;
            op.a = c;
            op.colour = qColor(colour, style.glowOpacity);
            op.size = style.glowRadius;
            rowsOf(op, c.y(), c.y(), style.glowRadius);
            pushOp(PaintOp(op));
            op.colour = qColor(colour, style.coreOpacity);
            op.size = style.radius;
            rowsOf(op, c.y(), c.y(), style.radius);
            pushOp(PaintOp(op));
            if (style.ring) {
                op.kind = PaintOp::Kind::ring;
                op.colour = kit::white(0.9);
                op.size = style.radius + 3.5;
                rowsOf(op, c.y(), c.y(), op.size + 1.3);
                pushOp(std::move(op));
            }
        }
    }

    // Nodes, later ones on top.
    for (std::size_t i = 0; i < particles.size() && i < f.positions->size(); ++i) {
        const Particle& particle = particles[i];
        if (particle.depth > 2)
            continue;
        const double e = appearProgress(f.elapsed, particle.bornAt);
        if (e <= 0)
            continue;
        NodeLook look;
        look.appear = e;
        if (const auto found = tweens_.find(particle.id); found != tweens_.end()) {
            look.hovered = found->second.hover.value(now);
            look.selected = found->second.select.value(now);
            look.dimmed = found->second.dim.value(now);
        }
        const QPointF c = toQt(f.at(i));
        const QImage* icon = particle.isApp() ? appIcon : nullptr;
        if (resting) {
            if (const auto picture = restingNodePicture(particle, look, icon, images_)) {
                // The bands may be drawing animated nodes with the same caches meanwhile.
                placeImage(nodeSprites_.place(content, ratio, hints, picture->key, c,
                                              QSizeF(picture->extent, picture->extent),
                                              [&](QPainter& p) {
                                                  const std::lock_guard lock(liveMutex_);
                                                  picture->paint(p);
                                              }));
                continue;
            }
        }
        // The widest a node grows (its glow or selection ring, hovered), or its caption above.
        double extent = 240;
        if (particle.isCategory())
            extent = 130;
        else if (particle.resource())
            extent = 2.4 * resourceNodeSizes(particle.visualRadius).core + 30;
        live(c.y(), std::max(0.9 * extent, 90.0), [this, &particle, c, look, icon](QPainter& p) {
            paintParticleNode(p, particle, c, look, icon, images_, nullptr);
        });
    }

    // Labels.
    if (model_->showEdgeLabels() && f.positionsMatch()) {
        std::map<double, QFont> fonts;
        for (const ParticleSystem::Link& link : model_->system().links) {
            if (link.source < 0 || link.target < 0 ||
                static_cast<std::size_t>(link.source) >= f.positions->size() ||
                static_cast<std::size_t>(link.target) >= f.positions->size())
                continue;
            const Particle& target = particles[static_cast<std::size_t>(link.target)];
            const double e = appearProgress(f.elapsed, target.bornAt);
            if (e <= 0)
                continue;
            const auto label = edgeLabel(particles[static_cast<std::size_t>(link.source)], target,
                                         f.at(static_cast<std::size_t>(link.source)),
                                         f.at(static_cast<std::size_t>(link.target)), e);
            if (!label)
                continue;
            auto font = fonts.find(label->fontSize);
            if (font == fonts.end())
                font = fonts
                           .emplace(label->fontSize,
                                    kit::systemFont(label->fontSize, FontWeight::semibold,
                                                    FontDesign::rounded))
                           .first;
            const MeasuredLabel& measured = measuredLabel(label->text, font->second);
            const double opacity = label->opacity;
            const auto paintLabel = [text = measured.text, size = measured.size,
                                     font = font->second, e, opacity](QPainter& p, QPointF centre) {
                const QRectF plate(centre.x() - size.width() / 2 - 4,
                                   centre.y() - size.height() / 2 - 2, size.width() + 8,
                                   size.height() + 4);
                p.setPen(Qt::NoPen);
                p.fillPath(kit::continuousRoundedRect(plate, 4),
                           QColor::fromRgbF(0, 0, 0, 0.55 * e));
                p.setFont(font);
                p.setPen(kit::white(opacity));
                p.drawText(plate, Qt::AlignCenter, text);
            };
            const QPointF centre = toQt(label->centre);
            if (resting && e >= 1) {
                SpriteCache::Key key;
                key.what = (static_cast<std::uint64_t>(std::llround(label->fontSize * 64)) << 32) |
                           static_cast<std::uint64_t>(std::llround(label->opacity * 4096));
                key.text = measured.text;
                placeImage(labelSprites_.place(
                    content, ratio, hints, key, centre,
                    QSizeF(measured.size.width() + 8, measured.size.height() + 4),
                    [&](QPainter& p) {
                        const std::lock_guard lock(liveMutex_);
                        paintLabel(p, QPointF(0, 0));
                    }));
            } else {
                live(centre.y(), measured.size.height() / 2 + 4,
                     [paintLabel, centre](QPainter& p) { paintLabel(p, centre); });
            }
        }
    }
}

}  // namespace brivane::radar::ui
