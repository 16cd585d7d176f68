#include "app/core/self_updater.h"

#include <algorithm>
#include <array>

#include "platform/core/error.h"
#include "platform/dispatch/main_queue.h"
#include "platform/text/localization.h"

namespace brivane {

namespace {

std::string lowercase(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return out;
}

// Endings of files that are fetched and installed, not read.
bool namesADownload(std::string_view path) {
    static constexpr std::array<std::string_view, 22> kEndings = {
        ".appimage",   ".dmg", ".pkg", ".mpkg", ".zip", ".tar", ".gz",   ".tgz",
        ".bz2",        ".xz",  ".zst", ".7z",   ".deb", ".rpm", ".snap", ".flatpak",
        ".flatpakref", ".exe", ".msi", ".run",  ".bin", ".sh"};
    const std::string lower = lowercase(path);
    return std::any_of(kEndings.begin(), kEndings.end(),
                       [&](std::string_view ending) { return lower.ends_with(ending); });
}

}  // namespace

std::optional<std::string> releasePageToOpen(const AvailableRelease& release) {
    const std::string& url = release.releasePageURL;
    constexpr std::string_view kScheme = "https://";
    if (url.size() <= kScheme.size() || lowercase(url.substr(0, kScheme.size())) != kScheme) {
        return std::nullopt;
    }
    const std::string_view rest = std::string_view(url).substr(kScheme.size());
    const auto pathStart = rest.find_first_of("/?#");
    if (pathStart == 0) {
        return std::nullopt;  // no host
    }
    for (const char c : url) {
        // Whitespace or control characters: not one address.
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) {
            return std::nullopt;
        }
    }
    if (pathStart != std::string_view::npos) {
        std::string_view path = rest.substr(pathStart);
        path = path.substr(0, path.find_first_of("?#"));
        if (namesADownload(path)) {
            return std::nullopt;
        }
    }
    return url;
}

std::optional<UpdateNotice> updateCheckNotice(const UpdateCheckOutcome& outcome,
                                              std::string_view runningVersion) {
    switch (outcome.kind) {
        case UpdateCheckOutcome::Kind::upToDate:
            if (!outcome.userInitiated) {
                return std::nullopt;
            }
            return UpdateNotice{
                platform::L("self_update.notice.up_to_date.title", "You're up to date"),
                platform::Lf("self_update.notice.up_to_date.message",
                             "Brivane %@ is the newest version available.",
                             std::string(runningVersion)),
                std::nullopt};
        case UpdateCheckOutcome::Kind::failed:
            if (!outcome.userInitiated) {
                return std::nullopt;
            }
            return UpdateNotice{
                platform::L("self_update.notice.failed.title", "Couldn't check for updates"),
                outcome.failureReason, std::nullopt};
        case UpdateCheckOutcome::Kind::updateAvailable: {
            if (!outcome.release) {
                return std::nullopt;
            }
            const auto page = releasePageToOpen(*outcome.release);
            std::string message =
                platform::Lf("self_update.notice.available.message",
                             "Brivane %@ is available. You have version %@.",
                             outcome.release->version, std::string(runningVersion));
            if (page) {
                message += " " + platform::Lf("self_update.notice.available.notes",
                                              "Its release notes: %@", *page);
            }
            return UpdateNotice{platform::L("self_update.notice.available.title",
                                            "A new version of Brivane is available"),
                                std::move(message), page};
        }
    }
    return std::nullopt;
}

struct Updater::State {
    ReleaseLookup lookup;
    platform::DispatchQueue work;
    Updater* owner = nullptr;  // cleared when the updater goes; main thread only
    bool checking = false;
    bool automaticChecks = false;
};

Updater::Updater(ReleaseLookup lookup, platform::DispatchQueue work)
    : state_(std::make_shared<State>(State{std::move(lookup), std::move(work)})) {
    state_->owner = this;
}

Updater::~Updater() {
    state_->owner = nullptr;
}

void Updater::start() {
    if (state_->automaticChecks) {
        check(false);
    }
}

bool Updater::canCheckForUpdates() const {
    return static_cast<bool>(state_->lookup) && !state_->checking;
}

void Updater::checkForUpdates() {
    check(true);
}

void Updater::check(bool userInitiated) {
    if (!canCheckForUpdates()) {
        return;
    }
    state_->checking = true;
    canCheckForUpdatesChanged.send(false);
    state_->work.async([state = state_, userInitiated] {
        UpdateCheckOutcome outcome;
        outcome.userInitiated = userInitiated;
        try {
            outcome.release = state->lookup();
            outcome.kind = outcome.release ? UpdateCheckOutcome::Kind::updateAvailable
                                           : UpdateCheckOutcome::Kind::upToDate;
        } catch (const Error& error) {
            outcome.kind = UpdateCheckOutcome::Kind::failed;
            outcome.failureReason = error.description();
        } catch (const std::exception& error) {
            outcome.kind = UpdateCheckOutcome::Kind::failed;
            outcome.failureReason = error.what();
        }
        platform::mainQueue().async([state, outcome = std::move(outcome)] {
            state->checking = false;
            Updater* updater = state->owner;
            if (updater == nullptr) {
                return;
            }
            updater->canCheckForUpdatesChanged.send(updater->canCheckForUpdates());
            updater->checkFinished.send(outcome);
        });
    });
}

bool Updater::automaticallyChecksForUpdates() const {
    return state_->automaticChecks;
}

void Updater::setAutomaticallyChecksForUpdates(bool value) {
    state_->automaticChecks = value;
}

StandardUpdaterController::StandardUpdaterController(
    bool startingUpdater, ReleaseLookup lookup, const std::function<void(Updater&)>& beforeStart,
    platform::DispatchQueue work)
    : updater_(std::move(lookup), std::move(work)) {
    if (beforeStart) {
        beforeStart(updater_);
    }
    if (startingUpdater) {
        updater_.start();
    }
}

}  // namespace brivane
