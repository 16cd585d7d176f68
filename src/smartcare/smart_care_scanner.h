// The one object behind one-click Smart Care: it scans the four modules strictly one
// after another and ends in review, then, after asking about running applications that
// own the selected junk, runs the clean action of every selected module in turn. A
// main-thread object; the screens observe its state, modules and shown path.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/signal.h"
#include "platform/dispatch/scheduler.h"
#include "platform/observe/change_notice.h"
#include "scan/path_ring_buffer.h"
#include "shared/async_task.h"
#include "shared/running_app_gate.h"
#include "shared/running_app_owner.h"
#include "smartcare/any_scanner_module.h"
#include "smartcare/smart_care_last_copy.h"
#include "smartcare/smart_care_state.h"

namespace brivane {

// How the screens animate a change of state.
struct StateAnimation {
    enum class Kind { none, easeInOut, spring };
    Kind kind = Kind::none;
    double response = 0;  // seconds (the duration of an ease-in-out)
    double damping = 0;
    bool operator==(const StateAnimation&) const = default;
};

class SmartCareScanner : public std::enable_shared_from_this<SmartCareScanner> {
  public:
    struct Dependencies {
        platform::Scheduler* scheduler = &platform::Scheduler::live();
        std::shared_ptr<RunningAppGate> gate;
        // Blocking; run off the main thread.
        std::function<std::vector<RunningAppOwner>(const std::vector<std::string>&)> ownersForPaths;
        std::function<bool()> checkFullDiskAccess;
        std::function<bool()> isDryRun;
        // A new junk diagnostics record for the coming clean.
        std::function<void()> beginJunkDiagnosticsSession;
        std::shared_ptr<PathRingBuffer> pathRing = PathRingBuffer::shared();

        // The shared gate, the live owner lookup, the permission probe, the dry-run switch
        // and the shared junk diagnostics recorder.
        static Dependencies live();
    };

    static std::shared_ptr<SmartCareScanner> make(std::vector<AnyScannerModulePtr> modules,
                                                  Dependencies dependencies);
    // The window's scanner: the default modules over the live parts, the live dependencies.
    static std::shared_ptr<SmartCareScanner> makeDefault();
    SmartCareScanner(const SmartCareScanner&) = delete;
    SmartCareScanner& operator=(const SmartCareScanner&) = delete;

    platform::Signal<>& objectWillChange() { return objectWillChange_; }
    // After the writes of a main-queue turn, once, with the animation of the last change
    // of state in it that asked for one.
    platform::ChangeNotice<StateAnimation>& objectDidChange() { return objectDidChange_; }
    // Sent after every change of state, with the new state.
    platform::Signal<const SmartCareState&>& stateChanged() { return stateChanged_; }
    const SmartCareState& state() const { return state_; }
    const StateAnimation& stateAnimation() const { return stateAnimation_; }
    const std::vector<AnyScannerModulePtr>& modules() const { return modules_; }
    const std::string& currentDisplayPath() const { return currentDisplayPath_; }
    bool pendingStopConfirmation() const { return pendingStopConfirmation_; }
    bool pendingResetConfirmation() const { return pendingResetConfirmation_; }
    bool showCleaningLog() const { return showCleaningLog_; }
    // The question asked before a clean that would move every copy of some duplicate
    // groups; nothing runs until it is answered.
    const std::optional<SmartCareLastCopyQuestion>& pendingLastCopyQuestion() const {
        return pendingLastCopyQuestion_;
    }
    void setPendingStopConfirmation(bool value) { publish(pendingStopConfirmation_, value); }
    void setPendingResetConfirmation(bool value) { publish(pendingResetConfirmation_, value); }
    void setShowCleaningLog(bool value) { publish(showCleaningLog_, value); }
    std::uint64_t lifecycleGeneration() const { return lifecycleGeneration_; }
    const TaskHandlePtr& scanTask() const { return scanTask_; }
    bool isPathTickerRunning() const { return tickerGeneration_ != 0; }

    std::chrono::nanoseconds minimumModuleDuration = std::chrono::milliseconds(1800);
    std::chrono::nanoseconds preflightDuration = std::chrono::milliseconds(750);
    std::chrono::nanoseconds pathTickInterval = std::chrono::milliseconds(100);

    void startScan();
    void requestStop();
    void cancelScan();
    void requestReset();
    void reset();
    bool hasActionableResults() const;
    void enterReviewing();
    void enterDone();
    void startPathTicker();

    // From review: asks first when the clutter selection holds every copy of a group,
    // then about running applications, then cleans.
    void runSelectedActions();
    // "Move All Copies" (true) runs the clean as selected; Cancel (false) keeps every
    // copy of the groups asked about, unselecting them, and runs the rest.
    void answerLastCopyQuestion(bool moveAllCopies);
    std::vector<std::string> selectedJunkItemsForRunningAppCheck() const;
    void runCleaning(RunningAppStance stance);
    void finishCancelledRun();

  private:
    SmartCareScanner(std::vector<AnyScannerModulePtr> modules, Dependencies dependencies);
    template <class T>
    void publish(T& field, T value) {
        objectWillChange_.send();
        field = std::move(value);
        objectDidChange_.noteChange();
    }
    void setState(SmartCareState state, StateAnimation animation = {});
    void stopPathTicker();
    void resetModules();
    Async<void> scanLoop(std::uint64_t generation);
    Async<void> cleanLoop(std::uint64_t generation, RunningAppStance stance);
    Async<void> askAboutLastCopiesThenClean(std::uint64_t generation);
    void checkRunningAppsThenClean();
    Async<void> lookUpOwnersThenClean(std::vector<std::string> paths);
    void onDecision(const std::vector<RunningAppOwner>& owners, RunningAppDecision decision);

    Dependencies deps_;
    platform::Signal<> objectWillChange_;
    platform::ChangeNotice<StateAnimation> objectDidChange_{*deps_.scheduler};
    platform::Signal<const SmartCareState&> stateChanged_;
    SmartCareState state_ = SmartCareState::idle();
    StateAnimation stateAnimation_;
    std::vector<AnyScannerModulePtr> modules_;
    std::string currentDisplayPath_;
    TaskHandlePtr scanTask_;
    std::uint64_t tickerGeneration_ = 0;
    std::uint64_t tickerCounter_ = 0;
    std::uint64_t lifecycleGeneration_ = 0;
    bool pendingStopConfirmation_ = false;
    bool showCleaningLog_ = false;
    bool pendingResetConfirmation_ = false;
    std::optional<SmartCareLastCopyQuestion> pendingLastCopyQuestion_;
    // A last-copy check is under way: a second Run waits for it.
    bool checkingLastCopies_ = false;
};

// "Caches/x.db" for /Users/a/Library/Caches/x.db; a text that is no absolute path, as it is.
std::string shortDisplayPath(const std::string& path);

}  // namespace brivane
