// The application's own updater. On this platform it only tells: a check asks the release
// lookup for a newer release and reports what it found (a newer version, none, or why it
// could not check); the window says so. It downloads and installs nothing.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/signal.h"
#include "platform/dispatch/dispatch_queue.h"

namespace brivane {

struct AvailableRelease {
    std::string version;
    // The release's notes page as the feed gives it; may be empty.
    std::string releasePageURL;
    // The hosts that page may be on, lower case: the feed's own, and those its publisher
    // names in the code.
    std::vector<std::string> pageHosts;

    bool operator==(const AvailableRelease&) const = default;
};

// Finds a release newer than the running one, blocking: none when the running version is
// the newest; throws an Error saying why when the feed cannot be read.
using ReleaseLookup = std::function<std::optional<AvailableRelease>()>;

struct UpdateCheckOutcome {
    enum class Kind { upToDate, failed, updateAvailable };
    Kind kind = Kind::upToDate;
    // The user asked for this check (not the automatic one at start-up).
    bool userInitiated = false;
    // Why the check failed.
    std::string failureReason;
    // The newer release.
    std::optional<AvailableRelease> release;

    bool operator==(const UpdateCheckOutcome&) const = default;
};

// The page a release may send the user to: its notes page when that is an https address
// on one of the release's page hosts, written in plain ASCII (an international host only
// as punycode; no spaces, controls, bidirectional or invisible marks), with no user
// information, at most 2,048 characters, and naming a page: the last part of its path and
// its query values have no file type but a page's (a version such as "2.0" is none). So
// never a download (a package, an archive, an installer, a disk image, a launcher), which
// would be handed to whatever opens such files, however its name is escaped or followed.
std::optional<std::string> releasePageToOpen(const AvailableRelease& release);

// What the window tells the user about a check; none for an automatic check that found
// nothing new or could not check.
struct UpdateNotice {
    std::string title;
    std::string message;
    // Offered as "View Release Notes"; none when the release has no page to open.
    std::optional<std::string> pageToOpen;

    bool operator==(const UpdateNotice&) const = default;
};
std::optional<UpdateNotice> updateCheckNotice(const UpdateCheckOutcome& outcome,
                                              std::string_view runningVersion);

// The updater object: main thread only.
class Updater {
  public:
    // Without a lookup no check can start.
    explicit Updater(ReleaseLookup lookup, platform::DispatchQueue work = platform::globalQueue(
                                               platform::QualityOfService::utility));
    ~Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    // With automatic checks on, checks once.
    void start();

    // False while a check runs and when there is nothing to ask.
    bool canCheckForUpdates() const;
    platform::Signal<bool> canCheckForUpdatesChanged;

    // Starts one check the user asked for; does nothing while it cannot check.
    void checkForUpdates();
    // Sent on the main thread when a check has finished.
    platform::Signal<const UpdateCheckOutcome&> checkFinished;

    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool value);

  private:
    void check(bool userInitiated);

    struct State;
    std::shared_ptr<State> state_;
};

// Creates the updater at start-up and, when asked, starts it once `beforeStart` has set
// it up (the user's saved choice of automatic checks).
class StandardUpdaterController {
  public:
    StandardUpdaterController(
        bool startingUpdater, ReleaseLookup lookup,
        const std::function<void(Updater&)>& beforeStart = {},
        platform::DispatchQueue work = platform::globalQueue(platform::QualityOfService::utility));
    Updater& updater() { return updater_; }

  private:
    Updater updater_;
};

}  // namespace brivane
