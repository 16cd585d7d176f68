// A small signal: slots connect and disconnect at any time, from any thread, and send() calls
// the slots connected when it started, on the sending thread. A slot that disconnects (itself or
// another) during a send on the same thread is not called afterwards; one disconnected on another
// thread while a send is under way may still get that send's call. The function is named send
// because Qt defines `emit` as a macro.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace brivane::platform {

namespace detail {

class SignalStateBase {
  public:
    virtual ~SignalStateBase() = default;
    virtual void disconnect(std::uint64_t id) = 0;
    virtual bool isConnected(std::uint64_t id) const = 0;
};

}  // namespace detail

// Names one connection. Copies name the same connection; it outlives its signal harmlessly.
class Connection {
  public:
    Connection() = default;

    void disconnect() {
        if (auto state = state_.lock()) {
            state->disconnect(id_);
        }
    }

    bool connected() const {
        auto state = state_.lock();
        return state && state->isConnected(id_);
    }

  private:
    template <class...>
    friend class Signal;
    Connection(std::weak_ptr<detail::SignalStateBase> state, std::uint64_t id)
        : state_(std::move(state)), id_(id) {}

    std::weak_ptr<detail::SignalStateBase> state_;
    std::uint64_t id_ = 0;
};

// Disconnects when destroyed.
class ScopedConnection {
  public:
    ScopedConnection() = default;
    ScopedConnection(Connection connection) : connection_(std::move(connection)) {}
    ~ScopedConnection() { connection_.disconnect(); }
    ScopedConnection(ScopedConnection&& other) noexcept
        : connection_(std::exchange(other.connection_, Connection{})) {}
    ScopedConnection& operator=(ScopedConnection&& other) noexcept {
        if (this != &other) {
            connection_.disconnect();
            connection_ = std::exchange(other.connection_, Connection{});
        }
        return *this;
    }
    ScopedConnection(const ScopedConnection&) = delete;
    ScopedConnection& operator=(const ScopedConnection&) = delete;

    void disconnect() { connection_.disconnect(); }
    bool connected() const { return connection_.connected(); }
    // Gives up the ownership: the connection stays.
    Connection release() { return std::exchange(connection_, Connection{}); }

  private:
    Connection connection_;
};

template <class... Args>
class Signal {
  public:
    using Slot = std::function<void(Args...)>;

    Signal() : state_(std::make_shared<State>()) {}
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    Connection connect(Slot slot) {
        auto entry = std::make_shared<Entry>();
        entry->slot = std::move(slot);
        std::lock_guard lock(state_->mutex);
        entry->id = ++state_->lastId;
        state_->entries.push_back(entry);
        return Connection(state_, entry->id);
    }

    void send(Args... args) const {
        // Keeps the state alive when a slot destroys the signal's owner.
        const std::shared_ptr<State> state = state_;
        std::vector<std::shared_ptr<Entry>> entries;
        {
            std::lock_guard lock(state->mutex);
            entries = state->entries;
        }
        for (const auto& entry : entries) {
            if (entry->connected.load(std::memory_order_acquire)) {
                entry->slot(args...);
            }
        }
    }

  private:
    struct Entry {
        std::uint64_t id = 0;
        Slot slot;
        std::atomic<bool> connected{true};
    };

    struct State final : detail::SignalStateBase {
        mutable std::mutex mutex;
        std::vector<std::shared_ptr<Entry>> entries;
        std::uint64_t lastId = 0;

        void disconnect(std::uint64_t id) override {
            std::shared_ptr<Entry> removed;  // released outside the lock: the slot's captures
                                             // may disconnect others when they are destroyed
            {
                std::lock_guard lock(mutex);
                const auto found = std::find_if(entries.begin(), entries.end(),
                                                [id](const auto& e) { return e->id == id; });
                if (found == entries.end()) {
                    return;
                }
                removed = std::move(*found);
                entries.erase(found);
                removed->connected.store(false, std::memory_order_release);
            }
        }

        bool isConnected(std::uint64_t id) const override {
            std::lock_guard lock(mutex);
            return std::any_of(entries.begin(), entries.end(),
                               [id](const auto& e) { return e->id == id; });
        }
    };

    std::shared_ptr<State> state_;
};

}  // namespace brivane::platform
