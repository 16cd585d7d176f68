#include "radar/ui/particle_cloud_canvas.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QSemaphore>
#include <QThreadPool>
#include <QWheelEvent>
#include <algorithm>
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
    }
    layer_.fill(Qt::transparent);
    const double now = clockNow();
    const QImage* icon = appIconImage(ratio);
    // Qt's raster engine hands every fill of more than about a hundred spans to its global
    // thread pool, in pieces, unless the painting thread is one of that pool's own. With a
    // few thousand links and nodes a frame the hand-offs cost many times the pixels, so the
    // content is painted on a pool thread into an image while this thread waits; the
    // drawing is the same.
    QThreadPool& pool = *QThreadPool::globalInstance();
    QSemaphore done;
    pool.reserveThread();
    pool.startOnReservedThread([&] {
        QPainter content(&layer_);
        content.setRenderHint(QPainter::Antialiasing);
        paintContent(content, now, icon);
        content.end();
        done.release();
    });
    done.acquire();
    painter.drawImage(QPointF(0, 0), layer_);
}

void ParticleCloudCanvas::paintContent(QPainter& painter, double now, const QImage* appIcon) {
    const CanvasFrame f = frame();
    const std::vector<Particle>& particles = model_->system().particles;
    const CanvasTransform shown = drawnTransform(now);
    const RadarVector pan = shown.panOffset();
    const double zoom = shown.zoom();
    painter.translate(f.centre.x + pan.x, f.centre.y + pan.y);
    painter.scale(zoom, zoom);
    painter.translate(-f.centre.x, -f.centre.y);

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
            painter.setPen(
                QPen(qColor(recommendationColor(target.recommend), style.opacity), style.width));
            painter.drawLine(toQt(f.at(static_cast<std::size_t>(link.source))),
                             toQt(f.at(static_cast<std::size_t>(link.target))));
        }
        // File leaves.
        painter.setPen(Qt::NoPen);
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
            painter.setPen(Qt::NoPen);
            painter.setBrush(qColor(colour, style.glowOpacity));
            painter.drawEllipse(c, style.glowRadius, style.glowRadius);
            painter.setBrush(qColor(colour, style.coreOpacity));
            painter.drawEllipse(c, style.radius, style.radius);
            if (style.ring) {
                painter.setBrush(Qt::NoBrush);
                painter.setPen(QPen(kit::white(0.9), 1.3));
                painter.drawEllipse(c, style.radius + 3.5, style.radius + 3.5);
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
        paintParticleNode(painter, particle, toQt(f.at(i)), look,
                          particle.isApp() ? appIcon : nullptr, images_,
                          resting ? &nodeSprites_ : nullptr);
    }

    // Labels.
    if (model_->showEdgeLabels() && f.positionsMatch()) {
        std::map<double, QFont> fonts;  // made on the painting thread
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
            const auto paintLabel = [&](QPainter& p, QPointF centre) {
                const QRectF plate(centre.x() - measured.size.width() / 2 - 4,
                                   centre.y() - measured.size.height() / 2 - 2,
                                   measured.size.width() + 8, measured.size.height() + 4);
                p.setPen(Qt::NoPen);
                p.fillPath(kit::continuousRoundedRect(plate, 4),
                           QColor::fromRgbF(0, 0, 0, 0.55 * e));
                p.setFont(font->second);
                p.setPen(kit::white(label->opacity));
                p.drawText(plate, Qt::AlignCenter, measured.text);
            };
            if (resting && e >= 1) {
                SpriteCache::Key key;
                key.what = (static_cast<std::uint64_t>(std::llround(label->fontSize * 64)) << 32) |
                           static_cast<std::uint64_t>(std::llround(label->opacity * 4096));
                key.text = measured.text;
                labelSprites_.draw(painter, key, toQt(label->centre),
                                   QSizeF(measured.size.width() + 8, measured.size.height() + 4),
                                   [&](QPainter& p) { paintLabel(p, QPointF(0, 0)); });
            } else {
                paintLabel(painter, toQt(label->centre));
            }
        }
    }
}

}  // namespace brivane::radar::ui
