// The process-wide notification centre: a post by name reaches, synchronously and on the
// posting thread, every observer of that name. An observer that wants the main thread hops
// there itself (mainQueue().async).
#pragma once

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/core/signal.h"

namespace brivane::platform {

using UserInfo = std::map<std::string, std::any>;

struct Notification {
    std::string name;
    const void* object = nullptr;  // the sender, compared by address only
    UserInfo userInfo;
};

class NotificationCenter {
  public:
    using Observer = std::function<void(const Notification&)>;

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    static NotificationCenter& defaultCenter();

    // Observes every post of name; observing ends when the returned connection is destroyed or
    // disconnected, which an observer may do inside its own call.
    [[nodiscard]] ScopedConnection addObserver(const std::string& name, Observer observer);
    // Only the posts of name whose object is `object`.
    [[nodiscard]] ScopedConnection addObserver(const std::string& name, const void* object,
                                               Observer observer);

    void post(const std::string& name, const void* object = nullptr, UserInfo userInfo = {});

  private:
    using Channel = Signal<const Notification&>;
    std::shared_ptr<Channel> channel(const std::string& name, bool create);

    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Channel>> channels_;
};

}  // namespace brivane::platform
