// The application's own updater. On this platform it only tells: a check asks the release
// lookup for a newer release and, when there is one, announces it and opens its release
// page in the browser. It downloads and installs nothing.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/signal.h"
#include "platform/dispatch/dispatch_queue.h"

namespace brivane {

struct AvailableRelease {
    std::string version;
    std::string releasePageURL;

    bool operator==(const AvailableRelease&) const = default;
};

// Finds a release newer than the running one, blocking; none when there is none or the
// feed cannot be read.
using ReleaseLookup = std::function<std::optional<AvailableRelease>()>;

// The updater object: main thread only.
class Updater {
  public:
    // Without a lookup no check can start.
    explicit Updater(
        ReleaseLookup lookup,
        platform::DispatchQueue work = platform::globalQueue(platform::QualityOfService::utility),
        std::function<bool(const std::string&)> openURL = {});
    ~Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    // With automatic checks on, checks once.
    void start();

    // False while a check runs and when there is nothing to ask.
    bool canCheckForUpdates() const;
    platform::Signal<bool> canCheckForUpdatesChanged;

    // Starts one check; does nothing while it cannot check.
    void checkForUpdates();
    // Sent on the main thread when a check found a newer release.
    platform::Signal<const AvailableRelease&> updateFound;

    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool value);

  private:
    struct State;
    std::shared_ptr<State> state_;
};

// Creates the updater at start-up and, when asked, starts it.
class StandardUpdaterController {
  public:
    StandardUpdaterController(bool startingUpdater, ReleaseLookup lookup);
    Updater& updater() { return updater_; }

  private:
    Updater updater_;
};

}  // namespace brivane
