/*
 * Runs one release lookup at a time on a work queue and brings its outcome back to the main queue,
 * where the updater's signals are sent. The updater and its queued blocks share a State, so a
 * lookup still running can outlast the updater. updateCheckNotice turns an outcome into wording,
 * and releasePageToOpen decides from the address text alone whether a link may be offered. A
 * refused address costs only the link: the new version is still announced.
 */
#include "app/core/self_updater.h"

#include <algorithm>
#include <array>

#include "platform/core/error.h"
#include "platform/core/file_url.h"
#include "platform/dispatch/main_queue.h"
#include "platform/text/localization.h"

namespace brivane {

namespace {

// Changes A to Z only and leaves other bytes as they are, so the result does not depend on the
// locale.
std::string lowercase(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return out;
}

constexpr std::size_t kLongestPageAddress = 2048;

// The characters an address may hold unescaped; anything else (a space, a control, a
// backslash, a quote, any byte above ASCII) means the text is not one plain address.
bool isAddressCharacter(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    // The percent sign is let through so that escapes reach decoded, which judges what they stand
    // for.
    return std::string_view("-._~:/?#[]@!$&'()*+,;=%").find(c) != std::string_view::npos;
}

// The escapes decoded; none when an escape is malformed or stands for a byte that is no
// printable ASCII, a slash, a backslash or another escape.
std::optional<std::string> decoded(std::string_view text) {
    // Decodes once only. A doubled escape such as "%252e" becomes "%2e", and the loop below
    // refuses it for the percent sign left in it. An escaped slash shows in the slash counts:
    // "a%2Fb" has none before decoding and one after.
    std::optional<std::string> out = platform::percentDecoded(text);
    if (!out ||
        std::count(out->begin(), out->end(), '/') != std::count(text.begin(), text.end(), '/'))
        return std::nullopt;
    // The text itself holds address characters only: anything else came from an escape.
    for (const char c : *out)
        if (c <= ' ' || c >= 0x7f || c == '\\' || c == '%')
            return std::nullopt;
    return out;
}

// A host name of letters, digits and hyphens in dot-separated labels.
bool isPlainHostName(std::string_view host) {
    // DNS allows 253 characters for a whole name and, below, 63 for one label.
    if (host.empty() || host.size() > 253)
        return false;
    std::size_t start = 0;
    while (start <= host.size()) {
        // Without a further dot the label runs to the end. A trailing dot, as in "a.", leaves an
        // empty last label, so that host is refused.
        const std::size_t dot = std::min(host.find('.', start), host.size());
        const std::string_view label = host.substr(start, dot - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        for (const char c : label)
            if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
                return false;
        start = dot + 1;
        if (dot == host.size())
            break;
    }
    return true;
}

// Whether a name (the last part of a path, or a query value) names a page rather than a
// file to fetch: no type after its last dot, a version's piece ("2.0", "1.4-beta"), or a
// page's type. Trailing dots, which servers drop, do not hide a type.
bool namesAPage(std::string_view name) {
    while (!name.empty() && name.back() == '.')
        name.remove_suffix(1);
    // A query value may hold a path, so only what follows its last slash counts: "v1.2/readme" is
    // judged as "readme", which has no type.
    const std::size_t slash = name.rfind('/');
    if (slash != std::string_view::npos)
        name = name.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return true;
    const std::string type = lowercase(name.substr(dot + 1));
    std::size_t digits = 0;
    while (digits < type.size() && type[digits] >= '0' && type[digits] <= '9')
        ++digits;
    // "2.0" gives the type "0" and "1.4-beta" gives "4-beta", both versions. "tool.7z" gives "7z",
    // where a letter follows the digit, so it goes on to the list and is not found there.
    if (digits > 0 && (digits == type.size() ||
                       std::string_view("-_+").find(type[digits]) != std::string_view::npos))
        return true;
    static constexpr std::array<std::string_view, 11> kPageTypes = {
        "html", "htm", "xhtml", "shtml", "php", "asp", "aspx", "jsp", "cfm", "txt", "md"};
    return std::find(kPageTypes.begin(), kPageTypes.end(), type) != kPageTypes.end();
}

}  // namespace

std::optional<std::string> releasePageToOpen(const AvailableRelease& release) {
    const std::string& url = release.releasePageURL;
    constexpr std::string_view kScheme = "https://";
    if (url.size() <= kScheme.size() || url.size() > kLongestPageAddress ||
        lowercase(url.substr(0, kScheme.size())) != kScheme) {
        return std::nullopt;
    }
    if (!std::all_of(url.begin(), url.end(), isAddressCharacter)) {
        return std::nullopt;
    }
    const std::string_view rest = std::string_view(url).substr(kScheme.size());
    // The authority also ends at a question mark or hash, so an address without a path still gives
    // its host alone.
    const std::size_t authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
    const std::string_view authority = rest.substr(0, authorityEnd);
    if (authority.find('@') != std::string_view::npos) {
        return std::nullopt;  // user information: what is shown first is not the host
    }
    std::string_view hostText = authority;
    // The last colon starts the port. A bracketed IPv6 address has colons too, but either its tail
    // fails the digit test or its brackets fail isPlainHostName.
    if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
        const std::string_view port = authority.substr(colon + 1);
        // At most five digits keeps std::stoi from overflowing; the range test then refuses 0 and
        // values such as 70000.
        if (port.empty() || port.size() > 5 ||
            !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
            std::stoi(std::string(port)) == 0 || std::stoi(std::string(port)) > 65535) {
            return std::nullopt;
        }
        hostText = authority.substr(0, colon);
    }
    const std::string host = lowercase(hostText);
    // The whole name must match: a subdomain of a listed host needs its own entry, and an empty
    // list refuses every address. The host is in lower case by now, so an entry with capitals
    // would never match.
    if (!isPlainHostName(host) || std::find(release.pageHosts.begin(), release.pageHosts.end(),
                                            host) == release.pageHosts.end()) {
        return std::nullopt;
    }
    std::string_view target = rest.substr(authorityEnd);
    // The fragment goes first, since a question mark inside it does not start a query.
    target = target.substr(0, target.find('#'));
    const std::size_t queryStart = std::min(target.find('?'), target.size());
    const std::string_view path = target.substr(0, queryStart);
    // The last named part of the path: what a server serves, whatever follows it.
    std::string_view last = path;
    // Without this, "/files/setup.exe/" would be judged by the empty part after its last slash.
    while (!last.empty() && last.back() == '/')
        last.remove_suffix(1);
    last = last.substr(last.rfind('/') == std::string_view::npos ? 0 : last.rfind('/') + 1);
    // Path parameters are cut off before decoding: "setup.exe;v=1" is judged as "setup.exe", while
    // an escaped semicolon stays part of the name.
    last = last.substr(0, last.find(';'));
    const auto lastName = decoded(last);
    if (!lastName || !namesAPage(*lastName)) {
        return std::nullopt;
    }
    // Applies the rules on escapes to the folders before the last part as well.
    if (!decoded(path)) {
        return std::nullopt;
    }
    std::string_view query = target.substr(queryStart);
    if (!query.empty()) {
        query.remove_prefix(1);
    }
    while (!query.empty()) {
        // An item is judged by what follows its first equals sign, or as a whole without one.
        // "v=2.0&file=setup.exe" passes its first item and is refused at the second.
        const std::size_t end = std::min(query.find_first_of("&;"), query.size());
        const std::string_view item = query.substr(0, end);
        const std::size_t equals = item.find('=');
        const auto value =
            decoded(equals == std::string_view::npos ? item : item.substr(equals + 1));
        if (!value || !namesAPage(*value)) {
            return std::nullopt;
        }
        // The last item has no separator after it, so end + 1 would run past the text.
        query.remove_prefix(std::min(end + 1, query.size()));
    }
    // Returned as given, with its fragment and letter case; the pieces above served only to judge
    // it.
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
            // The checked page goes into both the text and pageToOpen, so a refused address
            // appears in neither.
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

// Held by the updater and by each queued block. The lookup is called on the work queue; the flags
// and the owner are for the main thread.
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
    // A check still running keeps the State alive; with no owner, its main-queue block sends
    // nothing.
    state_->owner = nullptr;
}

void Updater::start() {
    // automaticChecks begins as false, so the saved choice has to be set before this call.
    if (state_->automaticChecks) {
        check(false);
    }
}

bool Updater::canCheckForUpdates() const {
    // Calling an empty std::function would throw, hence the test of the lookup.
    return static_cast<bool>(state_->lookup) && !state_->checking;
}

void Updater::checkForUpdates() {
    check(true);
}

void Updater::check(bool userInitiated) {
    if (!canCheckForUpdates()) {
        return;
    }
    // Set before the signal, so a listener that asks canCheckForUpdates also gets false and cannot
    // start a second check.
    state_->checking = true;
    canCheckForUpdatesChanged.send(false);
    // Captures the shared State and not the updater, which may be destroyed while the lookup
    // blocks.
    state_->work.async([state = state_, userInitiated] {
        UpdateCheckOutcome outcome;
        outcome.userInitiated = userInitiated;
        // Either exception becomes a failed outcome, so the block below is still queued and clears
        // the checking flag.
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
            // Cleared before the signals, so a listener to checkFinished can start the next check.
            // The owner is read on the main thread, the same one on which the destructor clears
            // it.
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
    // Only start acts on this: turning it on later begins no check, and turning it off does not
    // stop one that is running.
    state_->automaticChecks = value;
}

StandardUpdaterController::StandardUpdaterController(
    bool startingUpdater, ReleaseLookup lookup, const std::function<void(Updater&)>& beforeStart,
    platform::DispatchQueue work)
    : updater_(std::move(lookup), std::move(work)) {
    // Has to come before start, which reads the choice made here. An automatic check sends
    // canCheckForUpdatesChanged before this constructor returns, so a listener connected
    // afterwards misses that first false.
    if (beforeStart) {
        beforeStart(updater_);
    }
    if (startingUpdater) {
        updater_.start();
    }
}

}  // namespace brivane
