/*
 * Keeps the animation in force in one function-local static; a transaction saves the value it
 * replaces and puts it back when destroyed, so nested ones unwind in order.
 */
#include "app/shell/animation_transaction.h"

namespace brivane::shell {

namespace {
std::optional<Animation>& current() {
    static std::optional<Animation> animation;
    return animation;
}
}  // namespace

const std::optional<Animation>& currentAnimation() {
    return current();
}

AnimationTransaction::AnimationTransaction(std::optional<Animation> animation)
    : previous_(current()) {
    current() = std::move(animation);
}

AnimationTransaction::~AnimationTransaction() {
    current() = previous_;
}

}  // namespace brivane::shell
