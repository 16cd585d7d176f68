/*
 * Holds a copy of the updater's flag.
 */
#include "app/preferences/check_for_updates_view_model.h"

namespace brivane {

CheckForUpdatesViewModel::CheckForUpdatesViewModel(Updater& updater) {
    subscription_ =
        updater.canCheckForUpdatesChanged.connect([this](bool value) { assign(value); });
    // Read after connecting; assign drops a value equal to the one held, so an initial false sends
    // nothing.
    assign(updater.canCheckForUpdates());
}

void CheckForUpdatesViewModel::assign(bool value) {
    if (value == canCheckForUpdates_) {
        return;
    }
    canCheckForUpdates_ = value;
    canCheckForUpdatesChanged.send(value);
}

}  // namespace brivane
