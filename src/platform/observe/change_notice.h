// Says that an object has changed, after the change. Every write notes itself; the writes
// of one main-queue turn make one delivery, sent on the main queue in a later turn, so a
// slot reads the new values and redraws once however many fields changed.
//
// A delivery carries the animation the writers asked for: the last one any write of the
// batch passed. A write that passes none leaves the batch's animation as it was, so a
// delivery comes without one only when no write of its batch asked for one.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/core/signal.h"
#include "platform/dispatch/scheduler.h"

namespace brivane::platform {

// The animation of an object whose changes never animate.
struct NoAnimation {
    bool operator==(const NoAnimation&) const = default;
};

template <class Animation = NoAnimation>
class ChangeNotice {
  public:
    using Slot = std::function<void(const std::optional<Animation>&)>;

    // Deliveries go through the scheduler's main queue.
    explicit ChangeNotice(Scheduler& scheduler = Scheduler::live())
        : scheduler_(&scheduler), state_(std::make_shared<State>()) {}
    ChangeNotice(const ChangeNotice&) = delete;
    ChangeNotice& operator=(const ChangeNotice&) = delete;

    Connection connect(Slot slot) { return state_->signal.connect(std::move(slot)); }
    Connection connect(std::function<void()> slot) {
        return state_->signal.connect(
            [slot = std::move(slot)](const std::optional<Animation>&) { slot(); });
    }

    // Notes a write already made; callable from any thread. The first write of a batch
    // posts its delivery. A write made while a delivery runs starts the next batch.
    void noteChange(std::optional<Animation> animation = std::nullopt) {
        {
            std::lock_guard lock(state_->mutex);
            if (animation)
                state_->animation = std::move(animation);
            if (std::exchange(state_->pending, true))
                return;
        }
        scheduler_->postMain([weak = std::weak_ptr<State>(state_)] {
            // Once the owner is gone its notice is too, and nothing is delivered.
            if (const auto state = weak.lock())
                state->deliver();
        });
    }

    // Whether a delivery has been posted and has not run yet.
    bool isPending() const {
        std::lock_guard lock(state_->mutex);
        return state_->pending;
    }

  private:
    struct State {
        std::mutex mutex;
        bool pending = false;
        std::optional<Animation> animation;
        Signal<const std::optional<Animation>&> signal;

        void deliver() {
            std::optional<Animation> carried;
            {
                std::lock_guard lock(mutex);
                pending = false;
                carried = std::exchange(animation, std::nullopt);
            }
            signal.send(carried);
        }
    };

    Scheduler* scheduler_;
    std::shared_ptr<State> state_;
};

}  // namespace brivane::platform
