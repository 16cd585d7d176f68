#include "platform/dispatch/notification_center.h"

#include <utility>

namespace brivane::platform {

NotificationCenter& NotificationCenter::defaultCenter() {
    // Never destroyed: worker threads may post while static objects are being destroyed.
    static NotificationCenter* const center = new NotificationCenter();
    return *center;
}

std::shared_ptr<NotificationCenter::Channel> NotificationCenter::channel(const std::string& name,
                                                                         bool create) {
    std::lock_guard lock(mutex_);
    const auto found = channels_.find(name);
    if (found != channels_.end()) {
        return found->second;
    }
    if (!create) {
        return nullptr;
    }
    // Channels are kept once made: there are few names, and observers come and go on them.
    return channels_.emplace(name, std::make_shared<Channel>()).first->second;
}

ScopedConnection NotificationCenter::addObserver(const std::string& name, Observer observer) {
    return channel(name, true)->connect(std::move(observer));
}

ScopedConnection NotificationCenter::addObserver(const std::string& name, const void* object,
                                                 Observer observer) {
    return channel(name, true)
        ->connect([object, observer = std::move(observer)](const Notification& notification) {
            if (notification.object == object) {
                observer(notification);
            }
        });
}

void NotificationCenter::post(const std::string& name, const void* object, UserInfo userInfo) {
    // Sent outside the centre's lock, so observers may add and remove observers.
    if (const auto observers = channel(name, false)) {
        observers->send(Notification{name, object, std::move(userInfo)});
    }
}

}  // namespace brivane::platform
