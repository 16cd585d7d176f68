// Whether the updater can start a check right now, mirrored for the menu item and the
// settings card: the updater's current value at once, then every change, for as long as
// the view model lives. Main thread only.
#pragma once

#include "app/core/self_updater.h"
#include "platform/core/signal.h"

namespace brivane {

class CheckForUpdatesViewModel {
  public:
    explicit CheckForUpdatesViewModel(Updater& updater);
    CheckForUpdatesViewModel(const CheckForUpdatesViewModel&) = delete;
    CheckForUpdatesViewModel& operator=(const CheckForUpdatesViewModel&) = delete;

    bool canCheckForUpdates() const { return canCheckForUpdates_; }
    // Sent with the new value when it changes.
    platform::Signal<bool> canCheckForUpdatesChanged;

  private:
    void assign(bool value);

    bool canCheckForUpdates_ = false;
    platform::ScopedConnection subscription_;
};

}  // namespace brivane
