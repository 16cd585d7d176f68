// One number that moves to its targets by an animation of the application's vocabulary
// (a spring or a timing curve), frame by frame on the frame clock. A retargeted spring
// keeps its speed, so a change that interrupts another flows on. While its owner is not
// visible a change takes effect at once: there is nothing to see move.
#pragma once

#include <QObject>
#include <QWidget>
#include <cstdint>
#include <optional>

#include "app/core/animation.h"

namespace brivane::kit {

class AnimatedValue final : public QObject {
    Q_OBJECT
  public:
    // A child of its owner, which deletes it unless it goes first.
    explicit AnimatedValue(QWidget* owner, double initial = 0);
    ~AnimatedValue() override;

    double value() const;
    double target() const { return target_; }
    bool isAnimating() const { return subscription_ != 0; }

    // Jumps to the value.
    void setValue(double value);
    // Moves to the target by the animation; without one it jumps.
    void animateTo(double target, const std::optional<Animation>& animation);

  signals:
    // The value moved: every frame of an animation, and on a jump.
    void changed();

  private:
    double valueAt(double moment) const;
    double velocityAt(double moment) const;
    void stop();
    void tick(double moment);

    QWidget* owner_;
    double start_ = 0;
    double target_ = 0;
    double startTime_ = 0;
    double startVelocity_ = 0;  // towards the target, in fractions of the way per second
    double duration_ = 0;
    Animation animation_;
    std::uint64_t subscription_ = 0;
};

}  // namespace brivane::kit
