// Runs Smart Care coroutines to their end on a virtual clock, and builds findings.
#pragma once

#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "platform/dispatch/scheduler.h"
#include "scan/scan_item.h"
#include "shared/async_task.h"

namespace brivane::testing {

// A finding the scan would select: a regenerable user cache.
inline RemovalClassification junkClassification() {
    RemovalClassification c;
    c.contentClass = RemovalContentClass::regenerableJunk;
    c.recoverability = Recoverability::systemRegenerates;
    c.reason = RemovalReason::userCache;
    c.confidence = ClassificationConfidence::high;
    return c;
}

// A finding the Trash scan selects: something the user threw away.
inline RemovalClassification trashClassification() {
    RemovalClassification c;
    c.contentClass = RemovalContentClass::userDiscarded;
    c.recoverability = Recoverability::userMustReacquire;
    c.reason = RemovalReason::userTrash;
    c.confidence = ClassificationConfidence::high;
    return c;
}

// Once the body has ended, exactly one of `value` and `error` is set. If the clock limit came
// first, both are still empty, so check which one is set before reading `value`.
template <class T>
struct Finished {
    std::optional<T> value;
    std::exception_ptr error;
    std::chrono::nanoseconds took{};
};

// Turns the outcome of `body` into data, so an exception reaches the test through `into` and does
// not escape the task. The coroutine owns `body` but holds `into` by reference across suspensions,
// so the target must outlive it.
template <class T>
Async<void> capture(Async<T> body, Finished<T>& into) {
    try {
        into.value = co_await std::move(body);
    } catch (...) {
        into.error = std::current_exception();
    }
}

// Runs `body` as a task, advancing the clock until it ends (at most `limit`).
template <class T>
Finished<T> runToEnd(platform::VirtualScheduler& scheduler, Async<T> body,
                     std::chrono::nanoseconds limit = std::chrono::hours(1)) {
    Finished<T> finished;
    const auto start = scheduler.now();
    auto task = spawnTask(scheduler, capture(std::move(body), finished));
    // Reaching `limit` records a test failure but does not stop here; the caller still gets a
    // result.
    EXPECT_TRUE(scheduler.advanceUntil([&] { return task->isFinished(); }, limit));
    // This is virtual time: a body that only waits five seconds on this scheduler reports about
    // five seconds, however fast the test ran.
    finished.took = scheduler.now() - start;
    return finished;
}

// A null pointer means nothing was thrown and gives false, as does any other exception type.
inline bool isCancellation(const std::exception_ptr& error) {
    if (!error)
        return false;
    // An exception_ptr does not expose its type, so it is rethrown and sorted by the handlers.
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Group and category have fixed defaults, so items made without a category share both and differ
// by path and size.
inline ScanItem makeItem(const std::string& path, std::int64_t size, bool selected = true,
                         std::string category = "C") {
    ScanItem item;
    item.url = platform::FileURL(path);
    item.size = size;
    item.group = "G";
    item.category = std::move(category);
    item.isDefaultSelected = selected;
    return item;
}

}  // namespace brivane::testing

#include <atomic>
#include <functional>
#include <mutex>

#include "scan/scan_cancellation_token.h"
#include "scan/scan_engine_result.h"
#include "scan/scan_task.h"
#include "scan/scan_tree_builder.h"

namespace brivane::testing {

// An engine that answers what the test scripted, and notes the token it ran under.
class ScriptedEngine final : public ScanEngine {
  public:
    std::string name() const override { return "Scripted"; }
    ScanEngineResult scan(const ScanProgress& progress) override {
        std::function<ScanEngineResult(const ScanProgress&)> script;
        {
            std::lock_guard lock(mutex);
            ++calls;
            token = ScanCancellationToken::current();
            // A snapshot from the start of the latest call: cancelling while the script runs does
            // not change it, and the next scan overwrites it.
            sawCancelledToken = token && token->isCancelled();
            // The script is copied under the lock and run after its release, so it can block or
            // call `answer` itself without deadlocking on this mutex.
            script = next;
        }
        if (!script)
            return ScanEngineResult{};
        return script(progress);
    }

    // The scripted result is not used up: each later scan returns a fresh copy until another
    // `answer` replaces it.
    void answer(ScanEngineResult result) {
        std::lock_guard lock(mutex);
        next = [result](const ScanProgress&) { return result; };
    }
    void answer(std::function<ScanEngineResult(const ScanProgress&)> script) {
        std::lock_guard lock(mutex);
        next = std::move(script);
    }

    // Guards the fields below. They are public, so a test that reads them while a scan may be
    // running on another thread must take this lock too.
    std::mutex mutex;
    std::function<ScanEngineResult(const ScanProgress&)> next;
    int calls = 0;
    std::shared_ptr<ScanCancellationToken> token;
    bool sawCancelledToken = false;
};

// The total is summed from the items, so sizes 100 and 250 give 350, and an empty list gives 0.
inline ScanEngineResult resultOf(std::vector<ScanItem> items, bool withTree = true,
                                 std::string line1 = "L1", std::string line2 = "L2") {
    ScanEngineResult r;
    std::int64_t total = 0;
    for (const auto& i : items)
        total += i.size;
    // The tree must be built before `items` is moved into the result below, or it would be built
    // from a moved-from list.
    if (withTree)
        r.rootNodes = buildScanTree(items);
    r.items = std::move(items);
    r.totalSize = total;
    r.summaryLine1 = std::move(line1);
    r.summaryLine2 = std::move(line2);
    return r;
}

}  // namespace brivane::testing

#include <map>
#include <set>

#include "shared/running_app_control.h"

namespace brivane::testing {

// A scripted process table: copies of applications by bundle id; those listed in `obeys`
// end when asked to quit.
class FakeAppControl final : public RunningAppControl {
  public:
    // Returns a copy, so a list obtained earlier keeps its entries after `end` removes them from
    // the table.
    std::vector<RunningAppInstance> instances(const std::string& id) override {
        auto found = running.find(id);
        return found == running.end() ? std::vector<RunningAppInstance>{} : found->second;
    }
    void requestQuit(const RunningAppInstance& instance) override {
        // Recorded before the obedience check, so refused requests are counted too.
        asked.push_back(instance.pid);
        if (!obeys.count(instance.bundlePath))
            return;
        end(instance.pid);
    }
    // Looks the pid up under every id; one that was never added also counts as terminated.
    bool isTerminated(const RunningAppInstance& instance) override {
        for (const auto& [id, copies] : running) {
            for (const auto& copy : copies) {
                if (copy.pid == instance.pid)
                    return false;
            }
        }
        return true;
    }
    void openInBackground(const RunningAppInstance& instance) override {
        opened.push_back(instance.bundlePath);
    }
    // Takes the pid by value, so erasing the entry it was read from cannot disturb the search.
    void end(pid_t pid) {
        for (auto& [id, copies] : running) {
            std::erase_if(copies, [pid](const RunningAppInstance& c) { return c.pid == pid; });
        }
        // Ids without copies are dropped, so after an `end` the table lists only applications
        // still running.
        std::erase_if(running, [](const auto& entry) { return entry.second.empty(); });
    }
    // Id "a.b" gets the bundle "/Applications/a.b.app". Obedience is stored per bundle, so copies
    // sharing an id share it, and adding a later one with `obeysQuit` false does not revoke it.
    void add(const std::string& id, pid_t pid, bool obeysQuit = true) {
        const std::string bundle = "/Applications/" + id + ".app";
        running[id].push_back({pid, bundle + "/Contents/MacOS/app", bundle});
        if (obeysQuit)
            obeys.insert(bundle);
    }

    std::map<std::string, std::vector<RunningAppInstance>> running;
    std::set<std::string> obeys;
    std::vector<pid_t> asked;
    std::vector<std::string> opened;
};

}  // namespace brivane::testing
