// Drives an applications view model headless: its main-thread hops and background work
// wait in queues the test runs by hand, and its timers run on a clock the test moves.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "applications/viewmodel/applications_view_model.h"
#include "applications/viewmodel/uninstall_list_model.h"

namespace brivane::testing {

// A clock that moves only through advance(). Timers run on the caller's thread inside that call,
// so nothing here waits or locks.
class ManualScheduler final : public ViewModelScheduler {
  public:
    struct Entry final : ViewModelTimer {
        // A point on the scheduler's clock, not a delay.
        std::chrono::nanoseconds due{};
        std::chrono::nanoseconds interval{};  // zero: once
        platform::DispatchTask task;
        bool cancelled = false;
        // Only sets the flag. The entry stays in the list and is skipped from then on, so a task
        // may cancel any timer, its own included, while advance() is running.
        void cancel() override { cancelled = true; }
    };

    std::shared_ptr<ViewModelTimer> after(std::chrono::nanoseconds delay,
                                          platform::DispatchTask task) override {
        return add(delay, {}, std::move(task));
    }
    std::shared_ptr<ViewModelTimer> every(std::chrono::nanoseconds interval,
                                          platform::DispatchTask task) override {
        // The first firing comes after one full interval, not at once. An interval of zero would
        // make the timer fire just once.
        return add(interval, interval, std::move(task));
    }

    // Moves the clock, firing what falls due in order of due time.
    void advance(std::chrono::nanoseconds by) {
        const auto until = now_ + by;
        // Searches the whole list again after each task, because a task may add or cancel timers.
        // The strict comparison lets timers due at the same time fire in the order they were
        // added. A task that keeps arming a timer with zero delay would keep this loop from
        // ending.
        for (;;) {
            std::shared_ptr<Entry> next;
            for (const auto& entry : entries_)
                if (!entry->cancelled && entry->due <= until && (!next || entry->due < next->due))
                    next = entry;
            if (!next)
                break;
            // The clock stands at the due time while the task runs, so new timers count from
            // there. When advancing by 100, a task due at 30 that arms one for 50 gets it due at
            // 80, and it fires in the same call.
            now_ = next->due;
            // Settled before the task runs, so a repeating timer that cancels itself stays
            // cancelled and a one-shot no longer counts as active. With an interval of 40,
            // advancing by 100 fires at 40 and 80 and leaves it due at 120.
            if (next->interval.count() > 0)
                next->due += next->interval;
            else
                next->cancelled = true;
            next->task();
        }
        now_ = until;
    }

    // A fired one-shot is marked cancelled, so this counts just the timers that can still fire.
    int activeTimers() const {
        int count = 0;
        for (const auto& entry : entries_)
            count += entry->cancelled ? 0 : 1;
        return count;
    }

  private:
    std::shared_ptr<ViewModelTimer> add(std::chrono::nanoseconds delay,
                                        std::chrono::nanoseconds interval,
                                        platform::DispatchTask task) {
        auto entry = std::make_shared<Entry>();
        entry->due = now_ + delay;
        entry->interval = interval;
        entry->task = std::move(task);
        // List and caller share the entry: cancelling through the returned pointer is seen here,
        // and dropping that pointer does not stop the timer.
        entries_.push_back(entry);
        return entry;
    }

    std::chrono::nanoseconds now_{};
    std::vector<std::shared_ptr<Entry>> entries_;
};

// A queue whose tasks run only when the test says so.
class ManualQueue {
  public:
    void post(platform::DispatchTask task) { tasks_.push_back(std::move(task)); }
    std::size_t size() const { return tasks_.size(); }
    bool empty() const { return tasks_.empty(); }
    // Runs the oldest task; false when there is none.
    bool runOne() {
        if (tasks_.empty())
            return false;
        // Taken off the queue before it runs, so the task can post to this same queue without
        // disturbing its own entry.
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        task();
        return true;
    }
    // Runs the task at this position (0 the oldest).
    void runAt(std::size_t position) {
        // A position past the end throws std::out_of_range here, before the queue is changed.
        auto task = std::move(tasks_.at(position));
        tasks_.erase(tasks_.begin() + static_cast<std::ptrdiff_t>(position));
        task();
    }

  private:
    std::deque<platform::DispatchTask> tasks_;
};

// The services hold a pointer to this harness, so it must not be copied or moved once built. The
// view model is the last member and its reference is let go first, while the queues still exist.
struct ViewModelHarness {
    ManualQueue main;
    ManualQueue background;
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    ApplicationsViewModel::Services services;
    std::shared_ptr<ApplicationsViewModel> vm;

    // Services that touch nothing outside the test: no scan, no extensions, no dump,
    // sizing and removal through what each test sets.
    ViewModelHarness() {
        services.scanApplications = [](const ScanProgress&) { return ApplicationsScanOutput{}; };
        services.scanExtensions = [] { return std::vector<ExtensionItem>{}; };
        services.writeScanDump = [](const ApplicationsReport&) {};
        // Work is only queued here, so the size of this queue tells a test how many children are
        // waiting to run.
        services.background = [this](platform::DispatchTask task) { background.post(std::move(task)); };
        services.toMain = [this](platform::DispatchTask task) { main.post(std::move(task)); };
        services.scheduler = scheduler;
        services.isAnimDebugEnabled = [] { return false; };
        services.isDryRun = [] { return false; };
        services.processorCount = [] { return 4; };
        // Runs sizing at once on the caller's stack, so it adds nothing to the background queue
        // that tests count.
        services.bundleSizerQueue = [](platform::DispatchTask task) { task(); };
        services.measureBundle = [](const std::string&, platform::MonotonicTime) {
            return ResourceSizeMeasurement{};
        };
        services.measureResource = [](const platform::FileURL&) -> std::int64_t { return 0; };
        // The default uninstaller reports the app with no outcomes, so nothing counts as removed
        // unless a test supplies its own.
        services.makeUninstaller = [](const std::vector<ApplicationModel>&) {
            return ApplicationsViewModel::Uninstaller(
                [](const ApplicationModel& app, const std::set<std::string>&,
                   const std::function<void(const std::string&)>&) {
                    UninstallationReport report;
                    report.app = app;
                    return report;
                });
        };
        services.moveToTrash = [](const std::string&,
                                  const std::optional<platform::ExpectedEntry>&) {
            return platform::TrashResult{};
        };
        services.privilegedTrash = [](const std::string&, const std::string&,
                                      const std::optional<platform::EntryIdentity>&) {
            return PrivilegedTrashAnswer{};
        };
    }

    // Builds a new view model in place of the old one. Services a test changes are to be set
    // before this call.
    ApplicationsViewModel& make() {
        vm = ApplicationsViewModel::make(services);
        return *vm;
    }

    // Runs background work and main-thread hops until both queues are empty.
    void drain() {
        // Background work goes first: a hop runs only when no background task is left, and then
        // background is tried again. Several running children thus all finish before the first
        // result arrives. Timers are not touched; they need advance().
        while (background.runOne() || main.runOne()) {
        }
    }
};

// What the helper's client makes of an outcome the helper sends.
inline PrivilegedTrashAnswer helperAnswer(AppsFileRemovalResponse::Outcome outcome) {
    using Outcome = AppsFileRemovalResponse::Outcome;
    using Case = PrivilegedTrashAnswer::Case;
    PrivilegedTrashAnswer answer;
    answer.outcome = outcome;
    // Only success, a missing file and an I/O error have their own case; whatever else the helper
    // answers counts as refused.
    answer.kind = outcome == Outcome::ok                    ? Case::moved
                  : outcome == Outcome::rejectedFileMissing ? Case::alreadyGone
                  : outcome == Outcome::failedIOError       ? Case::failed
                                                            : Case::refused;
    return answer;
}

// The identifier comes from the name alone, so two apps named Atlas at different paths share
// com.test.Atlas, which tests use to tell matching by path from matching by identifier.
inline ApplicationModel makeApp(const std::string& name, const std::string& path,
                                std::int64_t bundleSize = 0,
                                std::vector<std::pair<std::string, std::int64_t>> resources = {}) {
    ApplicationModel app;
    app.bundleID = "com.test." + name;
    app.url = platform::FileURL(path);
    app.name = name;
    app.displayName = name;
    app.bundleSize = bundleSize;
    for (const auto& [resourcePath, size] : resources) {
        AppResource resource;
        // A new random id on each call, so two models built from the same arguments do not have
        // equal resource ids.
        resource.id = platform::Uuid::random();
        resource.url = platform::FileURL(resourcePath);
        resource.size = size;
        app.resources.push_back(resource);
    }
    return app;
}

inline AvailableUpdate makeUpdate(const std::string& appPath, std::optional<std::int64_t> size = {}) {
    AvailableUpdate update;
    update.appURL = platform::FileURL(appPath);
    // Takes the file name without its extension: /Applications/Atlas.app gives com.test.Atlas. It
    // agrees with makeApp only when the app's name equals its file name.
    update.bundleID = "com.test." + platform::FileURL(appPath).deletingPathExtension().lastPathComponent();
    update.displayName = update.appURL.lastPathComponent();
    update.updateSizeBytes = size;
    return update;
}

}  // namespace brivane::testing
