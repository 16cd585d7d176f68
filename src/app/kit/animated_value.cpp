/*
 * Works out an animated number from the clock's time instead of adding up steps, so a late frame
 * does not shift its path. Starting a run stores where the number is, how fast it moves and when
 * it began, then subscribes to the frame clock. Each tick only announces a change, and listeners
 * read value(). A nonzero subscription is what marks a run as active.
 */
#include "app/kit/animated_value.h"

#include <cmath>

#include "app/kit/frame_clock.h"

namespace brivane::kit {

AnimatedValue::AnimatedValue(QWidget* owner, double initial)
    : QObject(owner), owner_(owner), start_(initial), target_(initial) {}

AnimatedValue::~AnimatedValue() {
    // The frame callback captures `this`, so it must be unsubscribed before the object goes.
    stop();
}

double AnimatedValue::valueAt(double moment) const {
    if (!isAnimating()) {
        return target_;
    }
    const double t = moment - startTime_;
    if (t >= duration_) {
        return target_;
    }
    if (animation_.kind == Animation::Kind::spring) {
        // The spring reports the share of the way still left: from 0 to 10 with 0.3 left, the
        // value is 7.
        return target_ - (target_ - start_) * animation_.spring.remaining(t, startVelocity_);
    }
    return start_ + (target_ - start_) * animation_.progress(t);
}

double AnimatedValue::velocityAt(double moment) const {
    if (!isAnimating()) {
        return 0;
    }
    const double t = moment - startTime_;
    if (animation_.kind == Animation::Kind::spring) {
        return -(target_ - start_) * animation_.spring.remainingRate(t, startVelocity_);
    }
    // A curve's speed is taken as the slope between one millisecond before and one after.
    const double h = 1e-3;
    return (valueAt(moment + h) - valueAt(moment - h)) / (2 * h);
}

double AnimatedValue::value() const {
    return valueAt(FrameClock::shared().now());
}

void AnimatedValue::stop() {
    if (subscription_ != 0) {
        FrameClock::shared().unsubscribe(subscription_);
        subscription_ = 0;
    }
}

void AnimatedValue::setValue(double value) {
    // Stopping first means that listeners to changed() already see isAnimating() false and the
    // final value.
    stop();
    start_ = value;
    target_ = value;
    emit changed();
}

void AnimatedValue::animateTo(double target, const std::optional<Animation>& animation) {
    if (!animation || owner_ == nullptr || !owner_->isVisible()) {
        setValue(target);
        return;
    }
    auto& clock = FrameClock::shared();
    const double moment = clock.now();
    // Value and speed must be read before stop(): without a subscription they would be the old
    // target and 0.
    const double current = valueAt(moment);
    const double velocity = velocityAt(moment);
    stop();
    // Also keeps the division below away from a distance of zero.
    if (std::abs(target - current) < 1e-9) {
        setValue(target);
        return;
    }
    start_ = current;
    target_ = target;
    startTime_ = moment;
    animation_ = *animation;
    duration_ = animation_.duration();
    // At 50 units a second with 100 to go this is 0.5; it is negative when the number is moving
    // away from the new target.
    startVelocity_ = velocity / (target - current);
    // A spring that has not moved yet settles in its own time; one that keeps a speed is
    // given a little longer, since it travels further first.
    if (animation_.kind == Animation::Kind::spring && startVelocity_ != 0) {
        duration_ *= 1.5;
    }
    subscription_ = clock.subscribe(owner_, [this](double now) { tick(now); });
    emit changed();
}

void AnimatedValue::tick(double moment) {
    if (moment - startTime_ >= duration_) {
        // Lands exactly on the target, unsubscribes and sends the last changed().
        setValue(target_);
        return;
    }
    emit changed();
}

}  // namespace brivane::kit
