// A scan task whose findings, gate and failure a test chooses, with a gauge of how
// many such tasks run at once.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "scan/cancellation_error.h"
#include "scan/scan_task.h"

namespace brivane::testing {

// Counts the tasks running now and the most that ever ran together.
struct ConcurrencyGauge {
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    std::atomic<int> started{0};

    void enter() {
        ++started;
        const int now = ++running;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        std::lock_guard guard(lock_);
        changed_.notify_all();
    }
    void leave() { --running; }

    // Waits until `count` tasks run at once. False once `limit` has passed, so a test whose
    // tasks never get there fails instead of hanging until the runner's time-out.
    bool waitUntilRunning(int count, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, limit, [&] { return running.load() >= count; });
    }

  private:
    std::mutex lock_;
    std::condition_variable changed_;
};

// Holds tasks until the test opens it.
class Gate {
  public:
    void open() {
        std::lock_guard guard(lock_);
        open_ = true;
        changed_.notify_all();
    }
    void wait() {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [&] { return open_; });
    }

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool open_ = false;
};

enum class FakeFailure { none, error, cancellation };

class FakeScanTask : public ScanTask {
  public:
    FakeScanTask(std::string name, std::vector<ScanItem> items)
        : name_(std::move(name)), items_(std::move(items)) {}

    std::string name() const override { return name_; }
    std::vector<ScanItem> scan(const ScanProgress& progress) override {
        if (gauge)
            gauge->enter();
        ran = true;
        if (progress)
            progress("/fake/" + name_);
        if (gate)
            gate->wait();
        if (during)
            during();
        if (gauge)
            gauge->leave();
        if (failure == FakeFailure::error)
            throw std::runtime_error("Permission denied");
        if (failure == FakeFailure::cancellation)
            throw CancellationError();
        return items_;
    }

    std::shared_ptr<ConcurrencyGauge> gauge;
    std::shared_ptr<Gate> gate;
    FakeFailure failure = FakeFailure::none;
    std::function<void()> during;
    std::atomic<bool> ran{false};

  private:
    std::string name_;
    std::vector<ScanItem> items_;
};

inline ScanItem fakeItem(const std::string& path, std::string category = "Fake",
                         bool selected = true) {
    ScanItem item;
    item.url = platform::FileURL(path);
    item.size = 100;
    item.group = "System Junk";
    item.category = std::move(category);
    item.isDefaultSelected = selected;
    item.classification = RemovalClassification{};
    return item;
}

inline std::vector<std::string> itemPaths(const std::vector<ScanItem>& items) {
    std::vector<std::string> result;
    for (const auto& item : items)
        result.push_back(item.url.path());
    return result;
}

}  // namespace brivane::testing
