/*
 * Connects the gate and the prompt overlay in both directions. The user's answers go through the
 * action callbacks to the gate, and a change in the gate runs sync, which copies its whole state
 * into the overlay. The overlay is thus never updated piecemeal.
 */
#include "app/running_app_gate_prompt.h"

#include "app/main_window.h"
#include "app/settings/running_app_prompt.h"
#include "shared/running_app_gate.h"

namespace brivane::app {

namespace {

// Cancel leaves the switch for the final return, so a kind without a case of its own also cancels
// and cleans nothing.
RunningAppDecision gateDecision(const settings::RunningAppPromptDecision& decision) {
    using Kind = settings::RunningAppPromptDecision::Kind;
    switch (decision.kind) {
        case Kind::quitAndClean:
            return RunningAppDecision::quitAndClean(decision.relaunch);
        case Kind::skip:
            return RunningAppDecision::skip();
        case Kind::cancel:
            break;
    }
    return RunningAppDecision::cancel();
}

}  // namespace

RunningAppGatePrompt::RunningAppGatePrompt(MainWindow& window, std::shared_ptr<RunningAppGate> gate)
    : QObject(&window), gate_(std::move(gate)) {
    settings::RunningAppPromptActions actions;
    // The callbacks hold the gate itself, not this object, so they keep it alive for as long as
    // the overlay keeps them.
    std::shared_ptr<RunningAppGate> target = gate_;
    actions.onDecision = [target](const settings::RunningAppPromptDecision& decision) {
        target->resolve(gateDecision(decision));
    };
    actions.onQuitSingle = [target](const RunningAppOwner& owner) { target->quitSingle(owner); };
    actions.bundlePath = [target](const std::string& bundleID) {
        return target->bundlePath(bundleID);
    };
    overlay_ = settings::installRunningAppPrompt(window.overlays(), std::move(actions));
    // Told after the writes, once for however many one turn made.
    changes_ = gate_->objectDidChange().connect([this] { sync(); });
    // Shows a question that was already pending before the connection was made.
    sync();
}

settings::RunningAppGateOverlay* RunningAppGatePrompt::overlay() const {
    return overlay_;
}

void RunningAppGatePrompt::sync() {
    // The QPointer turns null once the overlay is destroyed, while the gate may still report
    // changes.
    if (overlay_ == nullptr) {
        return;
    }
    const auto& prompt = gate_->prompt();
    if (!prompt) {
        overlay_->setPrompt(std::nullopt);
        return;
    }
    settings::RunningAppPromptState state;
    state.owners = prompt->owners;
    state.quitted = gate_->quitted();
    state.quitPending = gate_->quitPending();
    state.isQuittingAll = gate_->isQuittingAll();
    overlay_->setPrompt(state);
}

RunningAppGatePrompt* installRunningAppGatePrompt(MainWindow& window,
                                                  std::shared_ptr<RunningAppGate> gate) {
    // The window is the QObject parent and deletes the prompt; the caller must not.
    return new RunningAppGatePrompt(window, std::move(gate));
}

}  // namespace brivane::app
