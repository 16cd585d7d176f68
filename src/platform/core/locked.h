// A value behind its own mutex, for small state shared between threads (a result box, a flag,
// a counter). Every access goes through the lock.
#pragma once

#include <mutex>
#include <utility>

namespace brivane::platform {

template <class T>
class Locked {
  public:
    Locked() = default;
    explicit Locked(T value) : value_(std::move(value)) {}
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

    // Calls fn with the value while holding the lock and returns what fn returns. fn must not
    // touch this box again.
    template <class Fn>
    decltype(auto) withLock(Fn&& fn) {
        std::lock_guard lock(mutex_);
        return std::forward<Fn>(fn)(value_);
    }
    template <class Fn>
    decltype(auto) withLock(Fn&& fn) const {
        std::lock_guard lock(mutex_);
        return std::forward<Fn>(fn)(value_);
    }

    T get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }

    void set(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }

  private:
    mutable std::mutex mutex_;
    T value_{};
};

}  // namespace brivane::platform
