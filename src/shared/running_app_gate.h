// Asks the user, before a clean removes files of running applications, whether to quit
// them, leave them alone or cancel; quits them gracefully (never by force), follows which
// really ended, and reopens afterwards, in the background, the ones it saw end. One
// shared main-thread object; its clients find the owners and run the clean themselves.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/core/signal.h"
#include "platform/core/uuid.h"
#include "platform/dispatch/scheduler.h"
#include "platform/observe/change_notice.h"
#include "shared/async_task.h"
#include "shared/running_app_control.h"
#include "shared/running_app_owner.h"

namespace brivane {

struct RunningAppDecision {
    enum class Case { quitAndClean, skip, cancel };
    Case kind = Case::cancel;
    bool relaunch = false;  // quitAndClean only

    static RunningAppDecision quitAndClean(bool relaunch) { return {Case::quitAndClean, relaunch}; }
    static RunningAppDecision skip() { return {Case::skip, false}; }
    static RunningAppDecision cancel() { return {Case::cancel, false}; }
    bool operator==(const RunningAppDecision&) const = default;
};

class RunningAppGate : public std::enable_shared_from_this<RunningAppGate> {
  public:
    struct Prompt {
        platform::Uuid id;
        std::vector<RunningAppOwner> owners;
        std::function<void(RunningAppDecision)> resolve;
    };

    struct Timing {
        std::chrono::nanoseconds gracefulWait = std::chrono::seconds(4);
        std::chrono::nanoseconds gracefulPoll = std::chrono::milliseconds(100);
        std::chrono::nanoseconds finalGrace = std::chrono::seconds(4);
        std::chrono::nanoseconds finalPoll = std::chrono::milliseconds(200);
        // How often the open prompt looks for owners that have ended.
        std::chrono::nanoseconds terminationPoll = std::chrono::milliseconds(250);
    };

    // The continuation runs the client's clean and returns when it is over.
    using Continuation = std::function<Async<void>()>;

    RunningAppGate(platform::Scheduler& scheduler, RunningAppControl& control,
                   std::function<bool()> isDryRun, Timing timing = defaultTiming());
    static Timing defaultTiming() { return Timing{}; }
    static const std::shared_ptr<RunningAppGate>& shared();

    platform::Signal<>& objectWillChange() { return objectWillChange_; }
    // After the writes of a main-queue turn, once.
    platform::ChangeNotice<>& objectDidChange() { return objectDidChange_; }
    const std::optional<Prompt>& prompt() const { return prompt_; }
    const std::set<std::string>& quitted() const { return quitted_; }
    const std::set<std::string>& quitPending() const { return quitPending_; }
    bool isQuittingAll() const { return isQuittingAll_; }
    const std::map<std::string, RunningAppInstance>& quittedInstances() const {
        return quittedURLs_;
    }
    // The bundle of the application's first running copy, for its icon in the prompt;
    // empty once no copy runs.
    std::string bundlePath(const std::string& bundleID) const;

    void ask(std::vector<RunningAppOwner> owners, std::function<void(RunningAppDecision)> resolve);
    void resolve(RunningAppDecision decision);
    void quitSingle(const RunningAppOwner& owner);
    void quitAllThenContinue(std::vector<RunningAppOwner> owners, bool relaunch,
                             Continuation continuation);
    void dismiss();

    // Blocking, off the main thread: asks every owner's copies to quit, waits, and returns
    // one entry (its first copy) for each owner that was running when its turn came.
    std::vector<RunningAppInstance> quitAndWait(const std::vector<RunningAppOwner>& owners);
    // Reopens, once per bundle, the applications that have ended; one still running is
    // left alone, since opening it would start a second copy.
    void relaunchQuitApps(const std::vector<std::pair<std::string, RunningAppInstance>>& apps);

    // What the last quit-all reopened, for tests and diagnostics.
    const std::vector<RunningAppInstance>& lastReopened() const { return lastReopened_; }

  private:
    void startTerminationObserver(const std::vector<RunningAppOwner>& owners);
    void stopTerminationObserver();
    void markTerminatedIfGone(const std::string& bundleID);
    Async<void> quitAllSequence(std::vector<RunningAppOwner> owners, bool relaunch,
                                std::vector<std::pair<std::string, RunningAppInstance>> rowQuits,
                                Continuation continuation);
    template <class T>
    void publish(T& field, T value) {
        objectWillChange_.send();
        field = std::move(value);
        objectDidChange_.noteChange();
    }

    platform::Scheduler& scheduler_;
    RunningAppControl& control_;
    std::function<bool()> isDryRun_;
    Timing timing_;
    platform::Signal<> objectWillChange_;
    platform::ChangeNotice<> objectDidChange_{scheduler_};
    std::optional<Prompt> prompt_;
    std::set<std::string> quitted_;
    std::set<std::string> quitPending_;
    bool isQuittingAll_ = false;
    std::map<std::string, RunningAppInstance> quittedURLs_;
    std::uint64_t observerGeneration_ = 0;
    std::vector<RunningAppInstance> lastReopened_;
};

}  // namespace brivane
