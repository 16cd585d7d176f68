#include "app/kit/frame_clock.h"

#include <QEvent>
#include <chrono>
#include <vector>

namespace brivane::kit {

FrameClock& FrameClock::shared() {
    static FrameClock* clock = new FrameClock();  // lives as long as the process
    return *clock;
}

FrameClock::FrameClock() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(16);
    connect(&timer_, &QTimer::timeout, this, &FrameClock::frame);
}

double FrameClock::now() const {
    if (frozen_) {
        return *frozen_;
    }
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double>(since).count();
}

std::uint64_t FrameClock::subscribe(QWidget* owner, Tick tick) {
    const std::uint64_t id = nextId_++;
    subscribers_[id] = {owner, std::move(tick)};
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
        if (it->second.owner.isNull()) {
            it = subscribers_.erase(it);
            continue;
        }
        if (it->second.owner->isVisible()) {
            ticks.push_back(it->second.tick);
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
    bool needed = false;
    for (const auto& [id, subscriber] : subscribers_) {
        if (!subscriber.owner.isNull() && subscriber.owner->isVisible()) {
            needed = true;
            break;
        }
    }
    needed = needed && !frozen_;
    if (needed && !timer_.isActive()) {
        timer_.start();
    } else if (!needed && timer_.isActive()) {
        timer_.stop();
    }
}

}  // namespace brivane::kit
