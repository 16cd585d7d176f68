// The two small boxes the scan driver shares with its heartbeat thread: the current
// phase text and the stop flag, each read and written only under its own lock.
#pragma once

#include <mutex>
#include <string>
#include <utility>

namespace brivane {

class AtomicString {
  public:
    explicit AtomicString(std::string value = {}) : storage_(std::move(value)) {}
    std::string get() const {
        std::lock_guard guard(lock_);
        return storage_;
    }
    void set(std::string value) {
        std::lock_guard guard(lock_);
        storage_ = std::move(value);
    }

  private:
    mutable std::mutex lock_;
    std::string storage_;
};

class AtomicFlag {
  public:
    bool get() const {
        std::lock_guard guard(lock_);
        return storage_;
    }
    void set(bool value) {
        std::lock_guard guard(lock_);
        storage_ = value;
    }

  private:
    mutable std::mutex lock_;
    bool storage_ = false;
};

}  // namespace brivane
