// A dispatch queue: serial (one task at a time, in order) or concurrent, running on the shared
// thread pool. A DispatchQueue is a handle: copies refer to the same queue, and the queue lives
// as long as a handle or a queued task does.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/dispatch/dispatch_types.h"

namespace brivane::platform {

enum class QueueKind { serial, concurrent };

namespace detail {

// What each kind of queue (serial, concurrent, main) does with work.
class QueueImpl {
  public:
    QueueImpl(std::string label, QueueKind kind, QualityOfService qos)
        : label_(std::move(label)), kind_(kind), qos_(qos) {}
    virtual ~QueueImpl() = default;
    virtual void async(DispatchTask task) = 0;
    // Runs work with the queue's guarantees and returns when it is done; exceptions propagate.
    virtual void sync(const std::function<void()>& work) = 0;

    const std::string& label() const { return label_; }
    QueueKind kind() const { return kind_; }
    QualityOfService qos() const { return qos_; }

  private:
    std::string label_;
    QueueKind kind_;
    QualityOfService qos_;
};

}  // namespace detail

class DispatchQueue {
  public:
    // A new queue, such as DispatchQueue("com.brivane.apps.trashmonitor", QueueKind::serial,
    // QualityOfService::utility).
    explicit DispatchQueue(std::string label, QueueKind kind = QueueKind::serial,
                           QualityOfService qos = QualityOfService::standard);
    explicit DispatchQueue(std::shared_ptr<detail::QueueImpl> impl) : impl_(std::move(impl)) {}

    const std::string& label() const { return impl_->label(); }
    QueueKind kind() const { return impl_->kind(); }
    QualityOfService qos() const { return impl_->qos(); }

    void async(DispatchTask task) const;

    // Queued no earlier than `delay` from now; a delay of zero or less queues it at once.
    void asyncAfter(std::chrono::nanoseconds delay, DispatchTask task) const;

    // Runs work and waits for it: on a serial queue after everything queued before it and
    // alone, on the calling thread; on a concurrent queue at once, on the calling thread; on
    // the main queue on the main thread (inline when already there). Returns work's result and
    // rethrows what it throws. Calling it for a serial queue from a task of that same queue
    // would deadlock, and throws std::logic_error instead.
    template <class Work>
    auto sync(Work&& work) const -> std::invoke_result_t<Work&> {
        using Result = std::invoke_result_t<Work&>;
        static_assert(!std::is_reference_v<Result>, "sync returns a value, not a reference");
        if constexpr (std::is_void_v<Result>) {
            impl_->sync([&work] { work(); });
        } else {
            std::optional<Result> result;
            impl_->sync([&work, &result] { result.emplace(work()); });
            return std::move(*result);
        }
    }

    friend bool operator==(const DispatchQueue& a, const DispatchQueue& b) {
        return a.impl_ == b.impl_;
    }

  private:
    std::shared_ptr<detail::QueueImpl> impl_;
};

// The process-wide concurrent queue of a quality-of-service class.
DispatchQueue globalQueue(QualityOfService qos = QualityOfService::standard);

}  // namespace brivane::platform
