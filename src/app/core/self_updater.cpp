#include "app/core/self_updater.h"

#include "platform/dispatch/main_queue.h"
#include "platform/process/workspace.h"

namespace brivane {

struct Updater::State {
    ReleaseLookup lookup;
    platform::DispatchQueue work;
    std::function<bool(const std::string&)> openURL;
    Updater* owner = nullptr;  // cleared when the updater goes; main thread only
    bool checking = false;
    bool automaticChecks = false;
};

Updater::Updater(ReleaseLookup lookup, platform::DispatchQueue work,
                 std::function<bool(const std::string&)> openURL)
    : state_(
          std::make_shared<State>(State{std::move(lookup), std::move(work), std::move(openURL)})) {
    state_->owner = this;
    if (!state_->openURL) {
        state_->openURL = [](const std::string& url) { return platform::openURL(url); };
    }
}

Updater::~Updater() {
    state_->owner = nullptr;
}

void Updater::start() {
    if (state_->automaticChecks) {
        checkForUpdates();
    }
}

bool Updater::canCheckForUpdates() const {
    return static_cast<bool>(state_->lookup) && !state_->checking;
}

void Updater::checkForUpdates() {
    if (!canCheckForUpdates()) {
        return;
    }
    state_->checking = true;
    canCheckForUpdatesChanged.send(false);
    state_->work.async([state = state_] {
        std::optional<AvailableRelease> release;
        try {
            release = state->lookup();
        } catch (...) {
            // A feed that cannot be read finds nothing.
        }
        platform::mainQueue().async([state, release = std::move(release)] {
            state->checking = false;
            Updater* updater = state->owner;
            if (updater == nullptr) {
                return;
            }
            updater->canCheckForUpdatesChanged.send(updater->canCheckForUpdates());
            if (release) {
                updater->updateFound.send(*release);
                // Only a page over https is handed to the browser: the feed is outside
                // input.
                if (release->releasePageURL.rfind("https://", 0) == 0) {
                    state->openURL(release->releasePageURL);
                }
            }
        });
    });
}

bool Updater::automaticallyChecksForUpdates() const {
    return state_->automaticChecks;
}

void Updater::setAutomaticallyChecksForUpdates(bool value) {
    state_->automaticChecks = value;
}

StandardUpdaterController::StandardUpdaterController(bool startingUpdater, ReleaseLookup lookup)
    : updater_(std::move(lookup)) {
    if (startingUpdater) {
        updater_.start();
    }
}

}  // namespace brivane
