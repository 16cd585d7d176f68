#include "app/kit/frame_clock.h"

#include <QEvent>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace brivane::kit {

namespace {

constexpr int kFrameMilliseconds = 16;

}  // namespace

FrameClock& FrameClock::shared() {
    static FrameClock* clock = new FrameClock();  // lives as long as the process
    return *clock;
}

FrameClock::FrameClock() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(kFrameMilliseconds);
    connect(&timer_, &QTimer::timeout, this, &FrameClock::frame);
}

double FrameClock::now() const {
    if (frozen_) {
        return *frozen_;
    }
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double>(since).count();
}

std::uint64_t FrameClock::subscribe(QWidget* owner, Tick tick, double interval) {
    const std::uint64_t id = nextId_++;
    subscribers_[id] = {owner, std::move(tick), std::max(interval, 0.0), std::nullopt};
    if (owner != nullptr) {
        owner->installEventFilter(this);
    }
    updateTimer();
    return id;
}

void FrameClock::unsubscribe(std::uint64_t id) {
    subscribers_.erase(id);
    updateTimer();
}

bool FrameClock::isRunning() const {
    return timer_.isActive();
}

bool FrameClock::isShowing(const Subscriber& subscriber) {
    const QWidget* owner = subscriber.owner.data();
    // A minimised window's widgets stay visible to Qt, but nobody sees them.
    return owner != nullptr && owner->isVisible() && !owner->window()->isMinimized();
}

int FrameClock::activeSubscriberCount() const {
    int count = 0;
    for (const auto& [id, subscriber] : subscribers_) {
        count += isShowing(subscriber) ? 1 : 0;
    }
    return count;
}

void FrameClock::freeze(double moment) {
    frozen_ = moment;
    updateTimer();
}

void FrameClock::unfreeze() {
    frozen_.reset();
    updateTimer();
}

void FrameClock::advance(double seconds) {
    if (!frozen_) {
        return;
    }
    *frozen_ += seconds;
    frame();
}

bool FrameClock::eventFilter(QObject* watched, QEvent* event) {
    // Minimising and restoring a window hides and shows its widgets too.
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
        // The owner's visibility decides after the event has been handled.
        QTimer::singleShot(0, this, [this] { updateTimer(); });
    }
    return QObject::eventFilter(watched, event);
}

void FrameClock::frame() {
    const double moment = now();
    std::vector<Tick> ticks;
    for (auto it = subscribers_.begin(); it != subscribers_.end();) {
        Subscriber& subscriber = it->second;
        if (subscriber.owner.isNull()) {
            it = subscribers_.erase(it);
            continue;
        }
        // A little early is on time: the timer's wake-ups wander by a few milliseconds.
        const double slack = std::min(subscriber.interval / 4, 0.008);
        if (isShowing(subscriber) &&
            (!subscriber.last || moment - *subscriber.last >= subscriber.interval - slack ||
             moment < *subscriber.last)) {
            subscriber.last = moment;
            ticks.push_back(subscriber.tick);
        }
        ++it;
    }
    // Copied: a tick may subscribe or unsubscribe.
    for (const auto& tick : ticks) {
        tick(moment);
    }
    updateTimer();
}

void FrameClock::updateTimer() {
    // As often as the most eager subscriber that is seen needs a frame.
    std::optional<double> interval;
    for (const auto& [id, subscriber] : subscribers_) {
        if (isShowing(subscriber)) {
            interval = std::min(interval.value_or(subscriber.interval), subscriber.interval);
        }
    }
    if (!interval || frozen_) {
        timer_.stop();
        return;
    }
    const int milliseconds =
        std::max(kFrameMilliseconds, static_cast<int>(std::lround(*interval * 1000)));
    if (timer_.interval() != milliseconds) {
        timer_.setInterval(milliseconds);
    }
    if (!timer_.isActive()) {
        timer_.start();
    }
}

}  // namespace brivane::kit
