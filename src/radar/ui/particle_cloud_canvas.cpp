/*
 * Draws the view model's particle graph as a moving cloud that can be panned and zoomed, and turns
 * pointer input into hover, selection and view changes. Model signals reinstall or remap the
 * layout or give the tweens new targets; a subscription to the shared frame clock is held while
 * something moves, and each tick advances the layout and asks for a paint. A paint fixes its
 * inputs in setup_ on the GUI thread, then that thread and its helpers record three lists of ops
 * and at the same time replay them into separate bands of rows of one layer. The recorders share
 * the lists with the bands through a published count, so a band reads no further than what is
 * finished. Recording reads the model, the positions and the tweens without a lock, which holds
 * because the GUI thread, where they change, is itself inside the paint.
 */
#include "radar/ui/particle_cloud_canvas.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QThread>
#include <QWheelEvent>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <thread>

#include "app/kit/disk_text.h"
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
#include "radar/ui/radar_raster.h"

namespace brivane::radar::ui {

namespace {

using Property = ResidualRadarViewModel::Property;

// Threads painting bands from the start, besides the recordings and the GUI thread.
constexpr int kBandPainters = 6;
// How many recorded ops the bands are handed at a time.
constexpr std::size_t kPublishEvery = 1024;
// How long a band looks for more ops before it sleeps: some tens of microseconds.
constexpr int kSpinsBeforeSleep = 2000;

// Run between two looks at a list's count in opsAfter(), so the spin is gentler on whatever shares
// the processor.
inline void pause() {
#if defined(__x86_64__) || defined(__i386__)
    // Tells an x86 processor that this is a spin loop; the thread keeps its time slice.
    __builtin_ia32_pause();
#else
    // Elsewhere the thread offers its time slice to another, perhaps the very recorder it waits
    // for.
    std::this_thread::yield();
#endif
}

// The white ring around a selected leaf, in content points.
constexpr double kRingWidth = 1.3;

// The layer holds premultiplied pixels, so colours are scaled by their alpha before they reach the
// blend functions: white at alpha 128 becomes 128 in all four channels.
std::uint32_t premultiplied(const QColor& colour) {
    return qPremultiply(colour.rgba());
}

// Tweens, layout and frames all take their time from this one clock; a start time from another
// clock would make their progress meaningless.
double clockNow() {
    return kit::FrameClock::shared().now();
}

QPointF toQt(RadarVector v) {
    return {v.x, v.y};
}

// Mixes the settled pan and zoom and takes the live parts from `to`, so a gesture made during a
// reset still shows in full. A zoom going from 2 to 1 gives 1.75 at t = 0.25.
CanvasTransform blend(const CanvasTransform& from, const CanvasTransform& to, double t) {
    CanvasTransform out = to;
    out.panFinal = {from.panFinal.x + (to.panFinal.x - from.panFinal.x) * t,
                    from.panFinal.y + (to.panFinal.y - from.panFinal.y) * t};
    out.zoomFinal = from.zoomFinal + (to.zoomFinal - from.zoomFinal) * t;
    return out;
}

}  // namespace

// The model must not be null, as its signals are connected here. No layout is installed yet: that
// waits for a system change or the first show.
ParticleCloudCanvas::ParticleCloudCanvas(std::shared_ptr<ResidualRadarViewModel> model,
                                         QWidget* parent)
    : QWidget(parent), model_(std::move(model)), motion_([] { return clockNow(); }) {
    setObjectName(QStringLiteral("particleCloudCanvas"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Without tracking Qt sends moves only while a button is held, and hover() would not hear of
    // the pointer passing over.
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
    // Hidden until syncResetButton() finds the view moved or zoomed.
    reset_->hide();
    connect(reset_, &QAbstractButton::clicked, this, [this] { resetViewAnimated(); });

    connections_.emplace_back(model_->changed.connect([this](Property property) {
        switch (property) {
            case Property::system:
                // The count is compared with the one noted by the last install or prune, so a
                // notice about a system of the same size leaves the running layout alone.
                if (model_->system().particles.size() != lastParticleCount_)
                    syncMotionEngine();
                break;
            case Property::selectedID:
                // The selection decides which particles are in focus, so the set is computed anew;
                // a hover changes nothing but tween targets and skips that step.
                updateFocus();
                break;
            case Property::hoveredID:
                retargetTweens();
                break;
            case Property::showEdgeLabels:
            case Property::iconCache:
                // Labels and icons are looked up while painting, so a repaint is all they need.
                update();
                break;
            default:
                break;
        }
    }));
    connections_.emplace_back(model_->graphPruned.connect(
        [this](const std::vector<std::int64_t>& kept) { onPruned(kept); }));
    // An icon that was not loaded at the last paint is asked for again at the next one, which this
    // brings about.
    connections_.emplace_back(platform::qt::IconCache::shared().iconReady().connect(
        [this](const std::string&) { update(); }));
}

// The clock's callback holds a bare `this`, so the subscription must end before the canvas does.
ParticleCloudCanvas::~ParticleCloudCanvas() {
    if (subscription_ != 0)
        kit::FrameClock::shared().unsubscribe(subscription_);
}

// Starts the cloud from the layout the scan prepared. When the model has none, the motion engine
// is left as it is, but the count is noted and the tweens are rebuilt all the same.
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
    // `kept` gives the old index of each new one: after particle 1 of three is removed it is {0,
    // 2}, and the new particle 1 goes on from where old particle 2 was.
    motion_.remap(kept, system.particles, system.links);
    // Noted so that a system notice coming after the prune finds an equal count and does not put
    // the prepared layout back over the running one.
    lastParticleCount_ = system.particles.size();
    updateFocus();
    wake();
}

void ParticleCloudCanvas::updateFocus() {
    // Must come before the retarget, which reads this set to decide what is dimmed.
    focusSet_ = computeFocusSet(model_->system().particles, model_->selectedID());
    retargetTweens();
}

// Builds the tweens anew for the particles of the current system: one that was there before goes
// on from its present value, a new one starts from the default, and those of removed particles are
// dropped.
void ParticleCloudCanvas::retargetTweens() {
    const double now = clockNow();
    const auto& selected = model_->selectedID();
    const auto& hovered = model_->hoveredID();
    std::unordered_map<platform::Uuid, NodeTweens> next;
    for (const Particle& particle : model_->system().particles) {
        // Leaves have no tweens; recordLinksAndLeaves() gives them their hovered, selected and
        // dimmed look at once.
        if (particle.depth > 2)
            continue;
        NodeTweens tweens;
        if (const auto found = tweens_.find(particle.id); found != tweens_.end())
            tweens = found->second;
        tweens.hover.retarget(hovered == particle.id ? 1 : 0, now, nodeHoverAnimation());
        tweens.select.retarget(selected == particle.id ? 1 : 0, now, nodeSelectionAnimation());
        // With nothing selected every node's target is 0, so clearing the selection fades the
        // dimmed ones back in.
        tweens.dim.retarget(selected && !focusSet_.contains(particle.id) ? 1 : 0, now,
                            nodeDimAnimation());
        next.emplace(particle.id, tweens);
    }
    tweens_ = std::move(next);
    // Frames look the tweens up by position; the map's entries stay where they are.
    const auto& particles = model_->system().particles;
    // These entries point into tweens_, so they are filled after the new map is in place and must
    // be refilled whenever it is replaced.
    tweenAt_.assign(particles.size(), {});
    for (std::size_t i = 0; i < particles.size(); ++i) {
        if (const auto found = tweens_.find(particles[i].id); found != tweens_.end())
            tweenAt_[i] = {particles[i].id, &found->second};
    }
    wake();
    // Asked for even if no tween moves, since a change of hover or selection on a leaf shows
    // without one.
    update();
}

// Null for a leaf or a particle the last retarget did not know; the node is then drawn with the
// default look. The pointer lasts until the next retargetTweens().
const ParticleCloudCanvas::NodeTweens* ParticleCloudCanvas::tweensOf(
    std::size_t index, const Particle& particle) const {
    // The system may have changed since without a retarget: a stale entry is not used.
    if (index < tweenAt_.size() && tweenAt_[index].second != nullptr &&
        tweenAt_[index].first == particle.id)
        return tweenAt_[index].second;
    const auto found = tweens_.find(particle.id);
    return found == tweens_.end() ? nullptr : &found->second;
}

// Holds pointers to the model's particles and the engine's positions, not copies, so a frame is to
// be used at once and not kept across a change of either.
CanvasFrame ParticleCloudCanvas::frame() const {
    return CanvasFrame{&model_->system().particles, &motion_.positions, motion_.elapsedSeconds,
                       RadarVector{width() / 2.0, height() / 2.0}};
}

// While a reset plays, view_ already holds the end state and the picture lies between resetFrom_
// and it. Drawing and hit testing both come through here, so the pointer meets what is on screen.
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

// Decides whether the clock subscription is kept. Anything new that animates has to be counted
// here, or its frames stop as soon as the rest is still.
bool ParticleCloudCanvas::somethingMoves(double now) const {
    if (resetFrom_ && resetProgress_.isMoving(now))
        return true;
    // Just the fade-out counts: on appearing the button goes straight to full presence.
    if (resetPresence_.to == 0 && resetPresence_.isMoving(now))
        return true;
    for (const auto& [id, tweens] : tweens_) {
        if (tweens.hover.isMoving(now) || tweens.select.isMoving(now) || tweens.dim.isMoving(now))
            return true;
    }
    return motion_.state && !isLayoutSettled(*motion_.state, motion_.elapsedSeconds);
}

// Cheap to call after any change: it does nothing when already subscribed, hidden or still. A
// hidden canvas gets its chance again in showEvent().
void ParticleCloudCanvas::wake() {
    if (subscription_ == 0 && isVisible() && somethingMoves(clockNow()))
        subscription_ = kit::FrameClock::shared().subscribe(this, [this](double) { frameTick(); });
}

void ParticleCloudCanvas::frameTick() {
    motion_.tick();
    const double now = clockNow();
    // With its progress done, dropping the start lets drawnTransform() return view_ itself and
    // lets the nodes and labels use kept pictures again.
    if (resetFrom_ && !resetProgress_.isMoving(now))
        resetFrom_.reset();
    // Asked for before the check below, so the last step of a movement is painted even though the
    // subscription ends in this same tick.
    update();
    syncResetButton();
    if (!somethingMoves(now) && subscription_ != 0) {
        kit::FrameClock::shared().unsubscribe(subscription_);
        subscription_ = 0;
    }
}

// Brings the Reset View button in line with view_, and must follow each change of pan, zoom or
// size. `leaving` is the animation to fade it out with; without one it disappears at once, as when
// the user zooms back by hand.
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
    // Enabled but transparent to the mouse while it leaves: it keeps its normal look, and a click
    // goes through to the canvas.
    reset_->setAttribute(Qt::WA_TransparentForMouseEvents, !pressable);
    reset_->setPresence(shown ? 1 : leavingNow ? resetPresence_.value(now) : 0);
    if (shown) {
        reset_->resize(reset_->sizeHint());
        // Keeps the right and bottom edges 12 points inside the canvas: 800 wide with a button of
        // 120 gives x = 800 - 18 - 120 + 6 = 668, ending at 788. The resize goes first, as the
        // zoom text changes the width.
        reset_->move(width() - 18 - reset_->width() + 6, height() - 18 - reset_->height() + 6);
    }
    reset_->setVisible(shown || leavingNow);
}

// A scroll has no end to wait for, so each step goes straight into the settled pan, not into the
// live part a drag uses.
void ParticleCloudCanvas::scrollPan(double dx, double dy) {
    view_.panFinal = pannedBy(view_.panFinal, dx, dy);
    syncResetButton();
    update();
}

void ParticleCloudCanvas::resetViewAnimated() {
    const double now = clockNow();
    // Taken before view_ is reset, and from what is drawn: a second press in the middle of a reset
    // goes on from the picture's present place without a jump.
    resetFrom_ = drawnTransform(now);
    resetFrom_->panLive = view_.panLive;
    resetFrom_->zoomLive = view_.zoomLive;
    view_.resetPanAndZoom();
    resetProgress_ = CanvasTween{0, 1, now, resetViewAnimation()};
    // Passing the animation makes the button fade along with the view; the plain call would hide
    // it at once.
    syncResetButton(resetViewAnimation());
    wake();
    update();
}

void ParticleCloudCanvas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Its gradient is centred on and sized by the widget; the next paint makes a new one.
    backdrop_ = QImage();
    syncResetButton();
}

void ParticleCloudCanvas::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Picks up the layout of a scan that ended before this canvas was ready for it; a canvas that
    // is shown again keeps its own.
    if (!motion_.isReady)
        syncMotionEngine();
    wake();
}

// No ticks are wanted while nothing can be seen; showEvent() subscribes again if something still
// moves.
void ParticleCloudCanvas::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (subscription_ != 0) {
        kit::FrameClock::shared().unsubscribe(subscription_);
        subscription_ = 0;
    }
}

// Points into the model's vector, so it is good until the particles change. Null for no id or one
// that names no particle.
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
    // Moves within the same particle, or across empty content, end here, so the trace and the
    // model's signal mark real changes.
    if (hit == model_->hoveredID())
        return;
    platform::emitTrace(hoverTraceLine(*point, particleWithID(hit)));
    model_->setHoveredID(hit);
}

// Outside the content a click changes nothing, on empty content it clears the selection, on a
// particle it selects it, and on the selected one it deselects.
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
    // `hit` holds an id by now, so equality cannot come from both being empty.
    const bool deselect = model_->selectedID() == hit;
    platform::emitTrace(tapTraceLine(*point, particleWithID(hit),
                                     deselect ? TapAction::deselect : TapAction::select));
    shell::withAnimation(tapSelectionAnimation(),
                         [&] { model_->setSelectedID(deselect ? std::nullopt : hit); });
}

// While the left button is down after a press here, moves belong to the drag and the hover stays
// as it was.
void ParticleCloudCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (pressAt_ && (event->buttons() & Qt::LeftButton)) {
        // Measured from the press and not from the last move, which is why panLive below is set
        // and not added to.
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
    // The press is decided here: a drag folds its live offset into the settled pan, which must
    // happen before the live part is cleared, and anything shorter counts as a tap where the
    // button came up.
    if (dragging_) {
        view_.panFinal = pannedBy(view_.panFinal, view_.panLive.x, view_.panLive.y);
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
    // No further move arrives once the pointer is gone, so the hover has to be cleared here.
    if (model_->hoveredID())
        model_->setHoveredID(std::nullopt);
}

void ParticleCloudCanvas::wheelEvent(QWheelEvent* event) {
    // Accepted so that Qt does not pass the wheel on to a parent, which might scroll too.
    event->accept();
    if (event->modifiers() & Qt::ControlModifier) {
        // A mouse has no pinch: Ctrl and the wheel zoom, within the same limits.
        const double notches = event->angleDelta().y() / 120.0;
        // Qt reports 120 units for a usual wheel step, so two steps multiply the zoom by 1.21 and
        // one step back divides it by 1.1; finer wheels give fractions of a step.
        view_.zoomFinal = clampZoom(view_.zoomFinal * std::pow(1.1, notches));
        syncResetButton();
        update();
        return;
    }
    // The pixel delta is null on devices that report just wheel steps, so the angle is handed over
    // with it.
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
                // Each event carries a relative change: two of 0.1 make 1.1 times 1.1, or 1.21.
                // The product stays apart from zoomFinal until the gesture ends.
                view_.zoomLive *= 1 + gesture->value();
                break;
            case Qt::EndNativeGesture:
                // Folds the live factor into the settled zoom within its limits and sets it back
                // to 1, or the next pinch would apply it twice. An end without a zoom leaves the
                // settled value alone.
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

// Kept between paints and made again when the size in device pixels changes, be it by a resize or
// by a move to a screen with another ratio.
const QImage& ParticleCloudCanvas::backdrop() {
    const qreal ratio = devicePixelRatioF();
    if (backdrop_.isNull() || backdrop_.size() != size() * ratio) {
        backdrop_ = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        // Lets the gradient below be given in widget points while it fills device pixels.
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

// Called by the one thread that has claimed the label list, so the cache needs no lock. The
// reference lasts until the number of links changes, which empties the cache.
const ParticleCloudCanvas::LinkLabel& ParticleCloudCanvas::linkLabel(std::size_t link,
                                                                     const Particle& source,
                                                                     const Particle& target,
                                                                     const QFont& font) {
    // The same names every frame: each link's text is cut and measured once. Only plain
    // values are kept, as the frames are recorded off the GUI thread.
    if (linkLabels_.size() != model_->system().links.size())
        linkLabels_.assign(model_->system().links.size(), {});
    LinkLabel& label = linkLabels_[link];
    if (!label.known || label.target != target.id || label.pixelSize != font.pixelSize()) {
        label.known = true;
        label.target = target.id;
        label.pixelSize = font.pixelSize();
        label.text = kit::nameText(edgeLabelText(source, target));
        label.size = QFontMetricsF(font)
                         .boundingRect(QRectF(0, 0, 200, 60), Qt::AlignCenter, label.text)
                         .size();
    }
    return label;
}

// Null when there is no application particle, its icon is not in the model's cache, or the picture
// is not loaded yet. The image is a member, so the pointer holds while the helpers read it.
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
        // The ratio is part of the key, so the icon is rendered again for a screen of another
        // density; otherwise the conversion is done once per icon.
        if (appIconKey_ != key) {
            appIconKey_ = key;
            appIcon_ = icon->pixmap(QSize(72, 72), ratio).toImage();
        }
        return &appIcon_;
    }
    return nullptr;
}

namespace {

// The painter's own image, where the frame can be laid onto it straight: a raster image of
// 32-bit pixels the widget is drawn into moved by whole device pixels, with no clip but
// the system's.
struct DirectTarget {
    std::uint32_t* bits = nullptr;
    // In pixels and not bytes: rows of 3200 bytes give 800.
    std::ptrdiff_t stride = 0;
    QPoint offset;        // of the widget's top left, device pixels
    QVector<QRect> clip;  // device pixels, within the widget and the image
};

// None means the caller has to go through the painter. `size` is in device pixels, like everything
// in the result, and the pixel pointer is good for the current paint alone.
std::optional<DirectTarget> directTarget(QPainter& painter, QSize size, qreal ratio) {
    QPaintEngine* engine = painter.paintEngine();
    // The bands write plain pixels and know nothing of a clip path, an opacity or another
    // composition mode, so a painter with any of these is left to do it itself.
    if (engine == nullptr || engine->type() != QPaintEngine::Raster || painter.hasClipping() ||
        painter.opacity() != 1 || painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return std::nullopt;
    QPaintDevice* device = engine->paintDevice();
    if (device == nullptr || device->devType() != QInternal::Image)
        return std::nullopt;
    auto* image = static_cast<QImage*>(device);
    // A shared image would be copied on the first write, away from the painter.
    if ((image->format() != QImage::Format_ARGB32_Premultiplied &&
         image->format() != QImage::Format_RGB32) ||
        !image->isDetached())
        return std::nullopt;
    const QTransform t = painter.deviceTransform();
    // A rotation, another scale or a fractional offset would need resampling, which a row-by-row
    // copy cannot do. The bound of 1e6 keeps the casts to int below in range.
    if (t.type() > QTransform::TxScale || t.m11() != ratio || t.m22() != ratio ||
        t.dx() != std::trunc(t.dx()) || t.dy() != std::trunc(t.dy()) || std::abs(t.dx()) > 1e6 ||
        std::abs(t.dy()) > 1e6)
        return std::nullopt;
    DirectTarget target;
    target.offset = QPoint(static_cast<int>(t.dx()), static_cast<int>(t.dy()));
    const QRegion widget(QRect(target.offset, size));
    const QRegion system = engine->systemClip();
    // An empty system clip means that none is set. Cutting to the image's own rectangle is what
    // keeps the bands' writes inside its memory.
    const QRegion shown = (system.isEmpty() ? widget : system & widget) & image->rect();
    for (const QRect& rect : shown)
        target.clip.push_back(rect);
    target.bits = reinterpret_cast<std::uint32_t*>(image->bits());
    target.stride = image->bytesPerLine() / 4;
    return target;
}

}  // namespace

void ParticleCloudCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const qreal ratio = devicePixelRatioF();
    // A new or reused layer is not cleared here: each band clears its own rows before it draws.
    if (layer_.size() != size() * ratio) {
        layer_ = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        layer_.setDevicePixelRatio(ratio);
    }
    const QImage& below = backdrop();
    // The backdrop goes on by adding, then the layer over it: by the bands themselves where
    // they can reach the painter's pixels, else by the painter.
    const std::optional<DirectTarget> direct =
        composeDirectly_ ? directTarget(painter, layer_.size(), ratio) : std::nullopt;
    // The backdrop has to go down before the layer. The state is restored so that the layer is
    // later drawn over it in the normal way and not added.
    if (!direct) {
        painter.save();
        painter.setCompositionMode(QPainter::CompositionMode_Plus);
        painter.drawImage(QPointF(0, 0), below);
        painter.restore();
    }
    // One time for the whole frame, so all recorders take their tween values from the same moment.
    const double now = clockNow();
    const QImage* icon = appIconImage(ratio);
    // The links and leaves, the nodes and the labels are recorded at once and drawn into
    // the layer while they are recorded, in horizontal bands of device rows, by this thread
    // and helpers of the canvas's own. Only the pictures of nodes and labels are painted by
    // Qt's raster engine, which may hand large fills to its global pool and wait for them:
    // no thread of that pool ever waits for a frame.
    const int rows = layer_.height();
    // At least 8 rows to a band, and at least one band: 100 rows allow 12 at most, 5 rows give 1.
    const int bands = std::min(paintBands_, std::max(1, rows / 8));
    beginRecording(now, ratio, icon);
    const auto* const layerBits = setup_.layerBits;
    const auto* const belowBits = reinterpret_cast<const std::uint32_t*>(below.constBits());
    const std::ptrdiff_t layerStride = setup_.layerStride;
    // Lays the finished rows of one band onto the painter's image, inside its clip. With the
    // widget at y = 40, a band of rows 0 to 100 and a clip of rows 60 to 199, it writes rows 60 up
    // to but not including 140.
    const auto compose = [&](int top, int bottom) {
        for (const QRect& rect : direct->clip) {
            const int from = std::max(rect.top(), direct->offset.y() + top);
            const int to = std::min(rect.bottom() + 1, direct->offset.y() + bottom);
            const int left = rect.left() - direct->offset.x();
            for (int y = from; y < to; ++y) {
                // The backdrop is as large as the layer and of the same format, so one offset
                // serves both.
                const std::ptrdiff_t at = (y - direct->offset.y()) * layerStride + left;
                composeRow(direct->bits + y * direct->stride + rect.left(), layerBits + at,
                           belowBits + at, rect.width());
            }
        }
    };
    std::atomic<int> next{0};
    // Each thread takes a recording no one has taken yet, then bands until none is left.
    const std::function<void()> work = [&] {
        // Recordings come before bands, so a thread working alone has finished all the lists by
        // the time it replays them and never waits for itself.
        for (std::size_t l = 0; l < lists_.size(); ++l)
            record(l);
        for (int b = next++; b < bands; b = next++) {
            // Neighbouring bands share the rounded border, so rows are neither missed nor written
            // by two threads: 100 rows in 3 bands split as 0 to 33, 33 to 66 and 66 to 100.
            const int top = rows * b / bands;
            const int bottom = rows * (b + 1) / bands;
            replay(top, bottom);
            if (direct)
                compose(top, bottom);
        }
    };
    // As many threads as the processors this process may run on, this one among them;
    // none idle for want of a band or a recording.
    const int recordings = static_cast<int>(lists_.size());
    // With 3 recordings, 16 bands and 8 processors the limit is min(9, 18) = 9 and 7 helpers run;
    // with one processor there are none and this thread does it all.
    const int helpers = std::clamp(QThread::idealThreadCount() - 1, 0,
                                   std::min(recordings + kBandPainters, recordings + bands - 1));
    // The work refers to locals of this call and the layer is drawn right after it, so every
    // helper must be done with it when this returns.
    crew_.run(helpers, work);
    if (!direct)
        painter.drawImage(QPointF(0, 0), layer_);
}

// Runs on the GUI thread before the crew starts, which is why relaxed stores are enough. Whatever
// the recorders need from the widget or the view is copied into setup_ here.
void ParticleCloudCanvas::beginRecording(double now, qreal ratio, const QImage* appIcon) {
    const ParticleSystem& system = model_->system();
    const std::size_t particles = system.particles.size();
    const std::size_t links = system.links.size();
    // The most each list can hold: nothing is moved while the bands read it.
    const std::size_t capacity[] = {links + 3 * particles, particles, links};
    for (std::size_t l = 0; l < lists_.size(); ++l) {
        OpList& list = lists_[l];
        list.ops.clear();
        list.ops.reserve(capacity[l]);
        list.liveRun.clear();
        list.liveImagesUsed = 0;
        list.published.store(0, std::memory_order_relaxed);
        list.recording.store(true, std::memory_order_relaxed);
        claimed_[l].store(false, std::memory_order_relaxed);
    }
    const CanvasTransform shown = drawnTransform(now);
    const RadarVector centre{width() / 2.0, height() / 2.0};
    const RadarVector pan = shown.panOffset();
    // As the painter's own translate, scale and translate would make it.
    QTransform content;
    // Scales about the widget's centre, then moves by the pan: with the centre at 400, a pan of 10
    // and a zoom of 2, content x = 450 lands at 400 + 10 + 2 * 50 = 510.
    content.translate(centre.x + pan.x, centre.y + pan.y);
    content.scale(shown.zoom(), shown.zoom());
    content.translate(-centre.x, -centre.y);
    setup_.content = content;
    setup_.device = content * QTransform::fromScale(ratio, ratio);
    setup_.ratio = ratio;
    // Device pixels per content point, for widths and radii: a zoom of 2 at ratio 2 makes it 4.
    setup_.toDevice = content.m11() * ratio;
    setup_.frame = QRect(0, 0, layer_.width(), layer_.height());
    // While the zoom moves every frame has a new scale: pictures would be made for one use.
    setup_.resting = !resetFrom_ && view_.zoomLive == 1;
    setup_.now = now;
    setup_.appIcon = appIcon;
    // Taken once, here: bits() may detach the image, which must not happen while threads write to
    // it.
    setup_.layerBits = reinterpret_cast<std::uint32_t*>(layer_.bits());
    setup_.layerStride = layer_.bytesPerLine() / 4;
    setup_.layerWidth = layer_.width();
}

// The exchange lets exactly one thread through for each list. Index order is also drawing order:
// links and leaves lie under the nodes, and the labels lie on top.
void ParticleCloudCanvas::record(std::size_t index) {
    // Read first: the bands ask for every list in turn, and a taken one stays taken.
    if (claimed_[index].load(std::memory_order_acquire) ||
        claimed_[index].exchange(true, std::memory_order_acq_rel))
        return;
    switch (index) {
        case 0:
            recordLinksAndLeaves(lists_[0]);
            break;
        case 1:
            recordNodes(lists_[1]);
            break;
        default:
            recordLabels(lists_[2]);
            break;
    }
}

// Adds an op in drawing order. A pending run of live paints goes in first, as it lies below this
// op; closeLiveRun() comes back here with the run already emptied, so it goes no deeper.
void ParticleCloudCanvas::pushOp(OpList& list, PaintOp&& op) {
    if (!list.liveRun.empty())
        closeLiveRun(list);
    list.ops.push_back(std::move(op));
    // A list of 2500 ops is published at 1024 and at 2048, and the rest by finishRecording().
    // Publishing each op would take the lock far too often.
    if (list.ops.size() % kPublishEvery == 0) {
        // The lock closes the gap between a waiter's check of the count and its sleep, in which
        // the wake-up would be lost.
        const std::lock_guard lock(publishMutex_);
        list.published.store(list.ops.size(), std::memory_order_release);
        if (list.waiting > 0)
            list.moreOps.notify_all();
    }
}

void ParticleCloudCanvas::closeLiveRun(OpList& list) {
    QRect bounds;
    for (const LivePaint& live : list.liveRun)
        bounds |= live.bounds;
    // Emptied before pushOp() is called below, which would otherwise try to close the same run
    // again.
    std::vector<LivePaint> run = std::move(list.liveRun);
    list.liveRun.clear();
    if (bounds.isEmpty())
        return;
    // Painted together over clear pixels and laid over what is below as one picture: they
    // only paint over, so it comes out as drawing each in place would.
    if (list.liveImagesUsed == list.liveImages.size())
        list.liveImages.emplace_back();
    QImage& image = list.liveImages[list.liveImagesUsed++];
    // Images are kept from frame to frame and only grow, each side to the largest asked for, so a
    // steady cloud soon stops allocating.
    if (image.width() < bounds.width() || image.height() < bounds.height()) {
        image =
            QImage(std::max(image.width(), bounds.width()),
                   std::max(image.height(), bounds.height()), QImage::Format_ARGB32_Premultiplied);
    }
    image.setDevicePixelRatio(setup_.ratio);
    const auto stride = static_cast<std::ptrdiff_t>(image.bytesPerLine() / 4);
    auto* const bits = reinterpret_cast<std::uint32_t*>(image.bits());
    // Clears just the part this run uses; older pixels beyond it stay, but the op's extent keeps
    // them from being read.
    for (int y = 0; y < bounds.height(); ++y)
        std::fill_n(bits + y * stride, bounds.width(), 0u);
    {
        // The inner scope ends the painter before the op can be published, as the bands read these
        // pixels directly.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The usual content transform, then a shift that brings the corner of the bounds to the
        // image's origin. The shift is in points: at ratio 2, bounds starting at device pixel 300
        // move by -150.
        painter.setWorldTransform(
            setup_.content *
            QTransform::fromTranslate(-bounds.left() / setup_.ratio, -bounds.top() / setup_.ratio));
        for (const LivePaint& live : run) {
            // Each paint starts from the same state, so a pen or an opacity set by one does not
            // reach the next.
            painter.save();
            live.paint(painter);
            painter.restore();
        }
    }
    PaintOp op;
    op.kind = PaintOp::Kind::image;
    op.pixels = bits;
    op.stride = stride;
    op.extent = bounds.size();
    op.at = bounds.topLeft();
    op.top = bounds.top();
    op.bottom = bounds.top() + bounds.height();
    pushOp(list, std::move(op));
}

// Has to be reached on every way out of a recording, early returns included: a list never marked
// done would leave the bands waiting for good.
void ParticleCloudCanvas::finishRecording(OpList& list) {
    if (!list.liveRun.empty())
        closeLiveRun(list);
    const std::lock_guard lock(publishMutex_);
    list.published.store(list.ops.size(), std::memory_order_release);
    list.recording.store(false, std::memory_order_release);
    if (list.waiting > 0)
        list.moreOps.notify_all();
}

// Returns a count above `seen` when there is more to draw, or `seen` itself when the list is
// finished, which replay() takes as the end.
std::size_t ParticleCloudCanvas::opsAfter(OpList& list, std::size_t seen) {
    // The next ops are usually a moment away: a short spin spares most waits a sleep and
    // the recordings a wake-up call.
    for (int spin = 0; spin < kSpinsBeforeSleep; ++spin) {
        const std::size_t known = list.published.load(std::memory_order_acquire);
        if (known > seen)
            return known;
        // The last count is stored before the recording is marked done.
        if (!list.recording.load(std::memory_order_acquire))
            return list.published.load(std::memory_order_acquire);
        pause();
    }
    std::unique_lock lock(publishMutex_);
    // Counted under the lock the recorder holds when it looks at it, so it either sees this waiter
    // or has published before the test below.
    ++list.waiting;
    list.moreOps.wait(lock, [&] {
        return list.published.load(std::memory_order_acquire) > seen ||
               !list.recording.load(std::memory_order_acquire);
    });
    --list.waiting;
    return list.published.load(std::memory_order_acquire);
}

// Draws rows `top` up to but not including `bottom`. An op that crosses a border is met by each
// band it touches, and each draws its own rows of it.
void ParticleCloudCanvas::replay(int top, int bottom) {
    const RasterBand band{setup_.layerBits, setup_.layerStride, setup_.layerWidth, top, bottom};
    // The layer still holds the previous frame, and everything below blends onto what is there.
    std::fill(band.bits + static_cast<std::ptrdiff_t>(top) * band.stride,
              band.bits + static_cast<std::ptrdiff_t>(bottom) * band.stride, 0u);
    for (std::size_t l = 0; l < lists_.size(); ++l) {
        // Waited for below only once some thread records it.
        record(l);
        OpList& list = lists_[l];
        std::size_t known = 0;
        for (std::size_t i = 0;; ++i) {
            if (i == known) {
                known = opsAfter(list, i);
                if (known == i)
                    break;
            }
            const PaintOp& op = list.ops[i];
            // Both ranges exclude their end, so an op whose bottom is 100 is skipped by the band
            // that starts at row 100.
            if (op.bottom <= top || op.top >= bottom)
                continue;
            switch (op.kind) {
                case PaintOp::Kind::line:
                    blendLine(band, op.a.x(), op.a.y(), op.b.x(), op.b.y(), op.size, op.colour);
                    break;
                case PaintOp::Kind::disc:
                    blendDisc(band, op.a.x(), op.a.y(), op.size, op.colour);
                    break;
                case PaintOp::Kind::ring:
                    blendRing(band, op.a.x(), op.a.y(), op.size, op.stroke, op.colour);
                    break;
                case PaintOp::Kind::image:
                    blendImage(band, op.at.x(), op.at.y(), op.pixels, op.stride, op.extent.width(),
                               op.extent.height());
                    break;
            }
        }
    }
}

namespace {

// The device rows within `reach` device pixels of device heights y0 and y1.
template <typename Op>
void setRows(Op& op, double y0, double y1, double reach) {
    // The 3 extra rows leave room for soft edges. For heights 50 and 80 with a reach of 2 the op
    // covers rows 45 to 85; too wide costs a little time, too narrow would cut the shape at a
    // band's border.
    const double pad = reach + 3;
    const double lo = std::floor(std::min(y0, y1) - pad);
    const double hi = std::ceil(std::max(y0, y1) + pad);
    // What lies nowhere in particular goes to every band.
    op.top = std::isfinite(lo) ? static_cast<int>(std::clamp(lo, -1e9, 1e9)) : -1'000'000'000;
    op.bottom = std::isfinite(hi) ? static_cast<int>(std::clamp(hi, -1e9, 1e9)) : 1'000'000'000;
}

// A device coordinate as a whole pixel, held within ±2^24 so that it and what is added to
// it stay inside an int; that far out nothing of a picture reaches the frame.
int devicePixel(double at) {
    constexpr double kFar = 1 << 24;
    // A position that is not finite is put at 2^24, beyond the right or bottom edge of the frame,
    // so it draws nothing.
    return std::isfinite(at) ? static_cast<int>(std::lround(std::clamp(at, -kFar, kFar)))
                             : static_cast<int>(kFar);
}

// Pictures are painted with the hints of the painter they are drawn by.
QPainter::RenderHints pictureHints() {
    // Made on first use and just once, even if two recorders ask together, as the language guards
    // a local static. The probe is set up like the painter in closeLiveRun(), so kept and live
    // pictures look alike.
    static const QPainter::RenderHints hints = [] {
        QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&probe);
        painter.setRenderHint(QPainter::Antialiasing);
        return painter.renderHints();
    }();
    return hints;
}

// Both ends must index the positions; checking for negative values first keeps the cast to an
// unsigned type from turning them into huge ones.
bool linkDrawn(const ParticleSystem::Link& link, const CanvasFrame& f) {
    return link.source >= 0 && link.target >= 0 &&
           static_cast<std::size_t>(link.source) < f.positions->size() &&
           static_cast<std::size_t>(link.target) < f.positions->size();
}

}  // namespace

// The op keeps a bare pointer to the cached picture's pixels, so that picture has to outlast the
// replay. A null image adds nothing.
void ParticleCloudCanvas::placeImage(OpList& list, const SpriteCache::PlacedRef& placed) {
    if (placed.image == nullptr)
        return;
    PaintOp op;
    op.kind = PaintOp::Kind::image;
    // Placed on whole device pixels, so the picture is copied without resampling: 100.25 points at
    // ratio 2 is 200.5 and becomes 201.
    op.at = QPoint(devicePixel(placed.topLeft.x() * setup_.ratio),
                   devicePixel(placed.topLeft.y() * setup_.ratio));
    op.pixels = reinterpret_cast<const std::uint32_t*>(placed.image->constBits());
    op.stride = placed.image->bytesPerLine() / 4;
    op.extent = placed.image->size();
    op.top = op.at.y();
    op.bottom = op.top + op.extent.height();
    pushOp(list, std::move(op));
}

// Puts the paint off until the run is closed by the next op or by finishRecording(), so whatever
// `paint` refers to must last until then. Bounds outside the frame drop it.
void ParticleCloudCanvas::paintLive(OpList& list, const QRectF& bounds,
                                    std::function<void(QPainter&)> paint) {
    // What falls outside the frame is never drawn; cut to it before it becomes whole
    // pixels, as a far pan or a wild position lies beyond what an int holds.
    const QRectF shown =
        setup_.device.mapRect(bounds).adjusted(-2, -2, 2, 2) & QRectF(setup_.frame);
    if (shown.isValid() && !shown.isEmpty())
        list.liveRun.push_back({shown.toAlignedRect() & setup_.frame, std::move(paint)});
}

void ParticleCloudCanvas::recordLinksAndLeaves(OpList& list) {
    const CanvasFrame f = frame();
    // Without a position for each particle, indexing would go wrong, so the list is finished
    // empty.
    if (!f.positionsMatch()) {
        finishRecording(list);
        return;
    }
    const std::vector<Particle>& particles = model_->system().particles;
    const QTransform& device = setup_.device;
    const double toDevice = setup_.toDevice;
    const bool hasSelection = model_->selectedID().has_value();
    const auto& selected = model_->selectedID();
    const auto& hovered = model_->hoveredID();
    std::vector<unsigned char>& focus = inFocus_;
    // One lookup per particle here spares two set lookups per link below. The vector is a member
    // to keep its memory, and this list's recorder is its one user.
    focus.assign(particles.size(), 0);
    if (hasSelection) {
        for (std::size_t i = 0; i < particles.size(); ++i)
            focus[i] = focusSet_.contains(particles[i].id) ? 1 : 0;
    }
    const auto inFocus = [&](std::size_t i) { return focus[i] != 0; };
    for (const ParticleSystem::Link& link : model_->system().links) {
        if (!linkDrawn(link, f))
            continue;
        const auto from = static_cast<std::size_t>(link.source);
        const auto to = static_cast<std::size_t>(link.target);
        const Particle& source = particles[from];
        const Particle& target = particles[to];
        // A link appears together with its target, from which it also takes its colour.
        const double e = appearProgress(f.elapsed, target.bornAt);
        if (e <= 0)
            continue;
        // A link stays bright if either end is in focus, so the links leading out of the focused
        // group are still seen.
        const bool dimmed = hasSelection && !inFocus(from) && !inFocus(to);
        const LinkStyle style = linkStyle(source.depth, target.depth, e, dimmed);
        PaintOp op;
        op.kind = PaintOp::Kind::line;
        op.a = device.map(toQt(f.at(from)));
        op.b = device.map(toQt(f.at(to)));
        op.colour = premultiplied(qColor(recommendationColor(target.recommend), style.opacity));
        op.size = style.width * toDevice;
        setRows(op, op.a.y(), op.b.y(), op.size);
        pushOp(list, std::move(op));
    }
    for (std::size_t i = 0; i < particles.size(); ++i) {
        const Particle& leaf = particles[i];
        if (leaf.depth != 3)
            continue;
        const double e = appearProgress(f.elapsed, leaf.bornAt);
        if (e <= 0)
            continue;
        const LeafStyle style = leafStyle(leaf.visualRadius, e, hasSelection && !inFocus(i),
                                          hovered == leaf.id, selected == leaf.id);
        const QPointF c = device.map(toQt(f.at(i)));
        const Color& colour = recommendationColor(leaf.recommend);
        PaintOp op;
        op.kind = PaintOp::Kind::disc;
        op.a = c;
        op.colour = premultiplied(qColor(colour, style.glowOpacity));
        op.size = style.glowRadius * toDevice;
        setRows(op, c.y(), c.y(), op.size);
        // Passed as a copy, since the same op is changed and pushed again. Glow, core and ring go
        // in that order, so each lies over the one before.
        pushOp(list, PaintOp(op));
        op.colour = premultiplied(qColor(colour, style.coreOpacity));
        op.size = style.radius * toDevice;
        setRows(op, c.y(), c.y(), op.size);
        pushOp(list, PaintOp(op));
        if (style.ring) {
            op.kind = PaintOp::Kind::ring;
            op.colour = premultiplied(kit::white(0.9));
            // The ring stands 3.5 points outside the core: a radius of 4 gives 7.5, which is 15
            // device pixels at a scale of 2.
            op.size = (style.radius + 3.5) * toDevice;
            op.stroke = kRingWidth * toDevice;
            setRows(op, c.y(), c.y(), op.size + op.stroke);
            pushOp(list, std::move(op));
        }
    }
    finishRecording(list);
}

void ParticleCloudCanvas::recordNodes(OpList& list) {
    const double now = setup_.now;
    const QImage* appIcon = setup_.appIcon;
    const CanvasFrame f = frame();
    const std::vector<Particle>& particles = model_->system().particles;
    // Memos go by index, so a change in the number of particles discards them all.
    if (nodeMemos_.size() != particles.size())
        nodeMemos_ = std::vector<SpriteCache::Memo>(particles.size());
    // Later ones on top.
    for (std::size_t i = 0; i < particles.size() && i < f.positions->size(); ++i) {
        const Particle& particle = particles[i];
        if (particle.depth > 2)
            continue;
        const double e = appearProgress(f.elapsed, particle.bornAt);
        if (e <= 0)
            continue;
        NodeLook look;
        look.appear = e;
        if (const NodeTweens* tweens = tweensOf(i, particle)) {
            look.hovered = tweens->hover.value(now);
            look.selected = tweens->select.value(now);
            look.dimmed = tweens->dim.value(now);
        }
        const QPointF c = toQt(f.at(i));
        const QImage* icon = particle.isApp() ? appIcon : nullptr;
        if (setup_.resting) {
            // None here means this look has no picture to keep, and the node is painted live
            // instead.
            if (const auto picture = restingNodePicture(particle, look, icon, images_)) {
                placeImage(list, nodeSprites_.place(nodeMemos_[i], setup_.content, setup_.ratio,
                                                    pictureHints(), picture->key, c,
                                                    QSizeF(picture->extent, picture->extent),
                                                    [&](QPainter& p) { picture->paint(p); }));
                continue;
            }
        }
        // The particle is held by reference; the model does not change before this list is
        // finished.
        paintLive(list, particleNodeBounds(particle, c, look),
                  [this, &particle, c, look, icon](QPainter& p) {
                      paintParticleNode(p, particle, c, look, icon, images_);
                  });
    }
    finishRecording(list);
}

void ParticleCloudCanvas::recordLabels(OpList& list) {
    const CanvasFrame f = frame();
    if (!model_->showEdgeLabels() || !f.positionsMatch()) {
        finishRecording(list);
        return;
    }
    const std::vector<Particle>& particles = model_->system().particles;
    const auto& links = model_->system().links;
    if (labelMemos_.size() != links.size())
        labelMemos_ = std::vector<SpriteCache::Memo>(links.size());
    // A map leaves its entries in place as sizes are added, so the reference each label's paint
    // holds to its font stays good.
    std::map<double, QFont> fonts;
    for (std::size_t k = 0; k < links.size(); ++k) {
        const ParticleSystem::Link& link = links[k];
        if (!linkDrawn(link, f))
            continue;
        const Particle& source = particles[static_cast<std::size_t>(link.source)];
        const Particle& target = particles[static_cast<std::size_t>(link.target)];
        const double e = appearProgress(f.elapsed, target.bornAt);
        if (e <= 0)
            continue;
        const auto label =
            edgeLabelPlacement(source, target, f.at(static_cast<std::size_t>(link.source)),
                               f.at(static_cast<std::size_t>(link.target)), e);
        if (!label)
            continue;
        auto font = fonts.find(label->fontSize);
        if (font == fonts.end())
            font =
                fonts
                    .emplace(label->fontSize, kit::systemFont(label->fontSize, FontWeight::semibold,
                                                              FontDesign::rounded))
                    .first;
        const LinkLabel& measured = linkLabel(k, source, target, font->second);
        const double opacity = label->opacity;
        const auto paintLabel = [&font = font->second, e, opacity](
                                    QPainter& p, QPointF centre, const QString& text, QSizeF size) {
            // The dark plate reaches 4 points past the text at the sides and 2 above and below:
            // text of 60 by 12 gets a plate of 68 by 16.
            const QRectF plate(centre.x() - size.width() / 2 - 4,
                               centre.y() - size.height() / 2 - 2, size.width() + 8,
                               size.height() + 4);
            p.setPen(Qt::NoPen);
            p.fillPath(kit::continuousRoundedRect(plate, 4), QColor::fromRgbF(0, 0, 0, 0.55 * e));
            p.setFont(font);
            p.setPen(kit::white(opacity));
            p.drawText(plate, Qt::AlignCenter, text);
        };
        const QPointF centre = toQt(label->centre);
        // While a label is still appearing its plate changes with each frame, so a kept picture
        // would be used once; it is painted live until then.
        if (setup_.resting && e >= 1) {
            SpriteCache::Key key;
            // Font size in the upper half and opacity in the lower: size 9 at opacity 0.8 gives
            // 576 and 3277. Rounding to these steps lets nearly equal values share one picture.
            key.what = (static_cast<std::uint64_t>(std::llround(label->fontSize * 64)) << 32) |
                       static_cast<std::uint64_t>(std::llround(label->opacity * 4096));
            key.text = measured.text;
            placeImage(
                list, labelSprites_.place(
                          labelMemos_[k], setup_.content, setup_.ratio, pictureHints(), key, centre,
                          QSizeF(measured.size.width() + 8, measured.size.height() + 4),
                          [&](QPainter& p) {
                              // Drawn around the origin; the cache is given the centre separately,
                              // so one picture can serve at different places.
                              paintLabel(p, QPointF(0, 0), measured.text, measured.size);
                          }));
        } else {
            // One point more than the plate on each side, so its soft edges are not cut off.
            const QSizeF plate = measured.size + QSizeF(10, 6);
            // Painted before this list ends, while the fonts it refers to stand.
            paintLive(list,
                      QRectF(centre.x() - plate.width() / 2, centre.y() - plate.height() / 2,
                             plate.width(), plate.height()),
                      [paintLabel, centre, text = measured.text,
                       size = measured.size](QPainter& p) { paintLabel(p, centre, text, size); });
        }
    }
    finishRecording(list);
}

}  // namespace brivane::radar::ui
