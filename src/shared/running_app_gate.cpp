/*
 * Holds one prompt at a time and the sets that show how far its owners have got with quitting.
 * ask() opens the prompt and starts a repeating check for ended owners; resolve() hands the answer
 * to the caller. On quit-and-clean the prompt stays open until quitAllThenContinue() has done its
 * waiting in the background, closes it, runs the continuation and then reopens what ended. Every
 * change to the published state passes through publish(), and a generation counter retires checks
 * that belong to an earlier prompt.
 */
#include "shared/running_app_gate.h"

#include <thread>

#include "scan/execution_mode.h"

namespace brivane {

RunningAppGate::RunningAppGate(platform::Scheduler& scheduler, RunningAppControl& control,
                               std::function<bool()> isDryRun, Timing timing)
    : scheduler_(scheduler), control_(control), isDryRun_(std::move(isDryRun)), timing_(timing) {}

const std::shared_ptr<RunningAppGate>& RunningAppGate::shared() {
    static const std::shared_ptr<RunningAppGate>* const gate =
        new std::shared_ptr<RunningAppGate>(std::make_shared<RunningAppGate>(
            platform::Scheduler::live(), ProcRunningAppControl::shared(),
            [] { return brivane::isDryRun(); }));
    return *gate;
}

std::string RunningAppGate::bundlePath(const std::string& bundleID) const {
    const auto running = control_.instances(bundleID);
    return running.empty() ? std::string() : running.front().bundlePath;
}

void RunningAppGate::ask(std::vector<RunningAppOwner> owners,
                         std::function<void(RunningAppDecision)> resolve) {
    // With no owners the caller gets skip at once, and a prompt already open is left untouched.
    if (owners.empty()) {
        resolve(RunningAppDecision::skip());
        return;
    }
    if (prompt_) {
        // Copied before the call, because the callback may close the prompt and so destroy the
        // function stored in it. The replaced prompt's caller gets cancel rather than no answer.
        auto previous = prompt_->resolve;
        if (previous)
            previous(RunningAppDecision::cancel());
    }
    stopTerminationObserver();
    publish(quitted_, {});
    publish(quitPending_, {});
    quittedURLs_.clear();
    publish(isQuittingAll_, false);
    publish(prompt_,
            std::optional<Prompt>(Prompt{platform::Uuid::random(), owners, std::move(resolve)}));
    startTerminationObserver(owners);
}

void RunningAppGate::resolve(RunningAppDecision decision) {
    if (!prompt_)
        return;
    // This answer leaves the prompt open to show progress; the other two close it.
    if (decision.kind == RunningAppDecision::Case::quitAndClean) {
        publish(isQuittingAll_, true);
        std::set<std::string> pending;
        for (const auto& owner : prompt_->owners) {
            // Owners already seen to end are not awaited: with owners A and B and A in quitted_,
            // only B becomes pending.
            if (!quitted_.count(owner.bundleID))
                pending.insert(owner.bundleID);
        }
        publish(quitPending_, std::move(pending));
        auto callback = prompt_->resolve;
        if (callback)
            callback(decision);
        return;
    }
    // Taken out and dismissed before the callback runs, so a callback that calls ask() again does
    // not have its new prompt closed here.
    auto saved = std::move(*prompt_);
    dismiss();
    if (saved.resolve)
        saved.resolve(decision);
}

void RunningAppGate::quitSingle(const RunningAppOwner& owner) {
    // A dry run sends no request and records no instance to reopen; the owner is simply shown as
    // quit.
    if (isDryRun_()) {
        auto pending = quitPending_;
        pending.erase(owner.bundleID);
        publish(quitPending_, std::move(pending));
        auto quitted = quitted_;
        quitted.insert(owner.bundleID);
        publish(quitted_, std::move(quitted));
        return;
    }
    const auto running = control_.instances(owner.bundleID);
    // Recorded before the request, since an ended copy can no longer be listed. Only the first
    // copy is kept, as one is enough to reopen the application.
    if (!running.empty())
        quittedURLs_[owner.bundleID] = running.front();
    auto pending = quitPending_;
    pending.insert(owner.bundleID);
    publish(quitPending_, std::move(pending));
    // The task holds the control by plain pointer and not the gate, so the control must outlive
    // it. Its result is unused: the repeating check moves the owner from pending to quit.
    RunningAppControl* control = &control_;
    const auto wait = timing_.gracefulWait;
    const std::string bundleID = owner.bundleID;
    scheduler_.postBackground(platform::QualityOfService::userInitiated, [control, bundleID, wait] {
        control->terminateGracefully(bundleID, wait);
    });
}

void RunningAppGate::quitAllThenContinue(std::vector<RunningAppOwner> owners, bool relaunch,
                                         Continuation continuation) {
    // Copied now, because dismiss() empties quittedURLs_ before the relaunch needs it.
    std::vector<std::pair<std::string, RunningAppInstance>> rowQuits(quittedURLs_.begin(),
                                                                     quittedURLs_.end());
    spawnTask(scheduler_, quitAllSequence(std::move(owners), relaunch, std::move(rowQuits),
                                          std::move(continuation)));
}

Async<void> RunningAppGate::quitAllSequence(
    std::vector<RunningAppOwner> owners, bool relaunch,
    std::vector<std::pair<std::string, RunningAppInstance>> rowQuits, Continuation continuation) {
    // Keeps the gate alive across the suspensions below.
    auto self = shared_from_this();
    auto request = std::make_shared<std::vector<RunningAppOwner>>(owners);
    auto work = [self, request] { return self->quitAndWait(*request); };
    std::vector<RunningAppInstance> quit =
        co_await onBackground(platform::QualityOfService::userInitiated, std::move(work));
    // The order matters: the prompt closes before the clean starts, and applications reopen only
    // once the continuation has finished, so they do not run again while it works.
    dismiss();
    if (continuation)
        co_await continuation();
    if (!relaunch)
        co_return;
    std::vector<std::pair<std::string, RunningAppInstance>> apps = rowQuits;
    for (auto& instance : quit)
        apps.emplace_back(std::string(), std::move(instance));
    relaunchQuitApps(apps);
}

std::vector<RunningAppInstance> RunningAppGate::quitAndWait(
    const std::vector<RunningAppOwner>& owners) {
    std::vector<RunningAppInstance> result;
    if (isDryRun_())
        return result;
    for (const auto& owner : owners) {
        const auto running = control_.instances(owner.bundleID);
        if (!running.empty())
            result.push_back(running.front());
        for (const auto& instance : running) {
            control_.requestQuit(instance);
            // A copy that outlasts its wait does not stop the loop. With the default timing, two
            // owners with one stubborn copy each take about 4 + 4 s here and up to 4 s more below.
            control_.waitForTermination(instance, timing_.gracefulWait, timing_.gracefulPoll);
        }
    }
    // A last shared wait that looks by identifier, not by pid, so a copy started in the meantime
    // counts as running too. It ends early once none is left, and the method returns its list
    // either way.
    const auto deadline = std::chrono::steady_clock::now() + timing_.finalGrace;
    while (std::chrono::steady_clock::now() < deadline) {
        bool anyRunning = false;
        for (const auto& owner : owners) {
            if (!control_.instances(owner.bundleID).empty()) {
                anyRunning = true;
                break;
            }
        }
        if (!anyRunning)
            break;
        std::this_thread::sleep_for(timing_.finalPoll);
    }
    return result;
}

void RunningAppGate::relaunchQuitApps(
    const std::vector<std::pair<std::string, RunningAppInstance>>& apps) {
    lastReopened_.clear();
    std::set<std::string> bundles;
    for (const auto& [bundleID, instance] : apps) {
        (void)bundleID;
        // The first entry for a bundle decides for it. Rows quit singly come before those from
        // quit-all, so an application present in both is opened once.
        if (!bundles.insert(instance.bundlePath).second)
            continue;
        // Still running: it never ended, and opening it here would start a second copy.
        if (!control_.isTerminated(instance))
            continue;
        lastReopened_.push_back(instance);
        control_.openInBackground(instance);
    }
}

// Clears the prompt without calling its callback; a caller that must be answered goes through
// resolve().
void RunningAppGate::dismiss() {
    publish(prompt_, std::optional<Prompt>());
    publish(isQuittingAll_, false);
    publish(quitPending_, {});
    publish(quitted_, {});
    quittedURLs_.clear();
    stopTerminationObserver();
}

void RunningAppGate::startTerminationObserver(const std::vector<RunningAppOwner>& owners) {
    const std::uint64_t generation = ++observerGeneration_;
    std::set<std::string> watched;
    for (const auto& owner : owners)
        watched.insert(owner.bundleID);
    // A weak reference, so a waiting check does not keep the gate alive.
    std::weak_ptr<RunningAppGate> weak = weak_from_this();
    // The function refers to itself only weakly, since a strong reference would be a cycle. The
    // posted task owns it, and it is freed once a run returns without posting the next.
    auto tick = std::make_shared<std::function<void()>>();
    *tick = [weak, generation, watched, tick_weak = std::weak_ptr<std::function<void()>>(tick)] {
        auto gate = weak.lock();
        // A queued check cannot be withdrawn, so it compares generations: if it started as 5 and
        // the counter is now 6, it stops without touching the newer prompt.
        if (!gate || gate->observerGeneration_ != generation)
            return;
        for (const auto& bundleID : watched) {
            if (!gate->quitted_.count(bundleID))
                gate->markTerminatedIfGone(bundleID);
        }
        if (auto next = tick_weak.lock()) {
            gate->scheduler_.postMainAfter(gate->timing_.terminationPoll, [next] { (*next)(); });
        }
    };
    scheduler_.postMainAfter(timing_.terminationPoll, [tick] { (*tick)(); });
}

void RunningAppGate::stopTerminationObserver() {
    ++observerGeneration_;
}

// Also marks an owner that was closed outside the prompt and was never pending; the comparison
// below avoids a notice when the pending set stays the same.
void RunningAppGate::markTerminatedIfGone(const std::string& bundleID) {
    if (!control_.instances(bundleID).empty())
        return;
    auto pending = quitPending_;
    pending.erase(bundleID);
    if (pending != quitPending_)
        publish(quitPending_, std::move(pending));
    auto quitted = quitted_;
    quitted.insert(bundleID);
    publish(quitted_, std::move(quitted));
}

}  // namespace brivane
