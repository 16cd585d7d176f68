/*
 * Works out once, from a peer's uid and the account database, whether the peer is an administrator
 * and which home folder it owns, then answers permission questions from those stored facts. The
 * factory does the lookups; the require methods return normally to permit an action and throw to
 * refuse it. Nothing is looked up again later, so an object keeps the rights found when it was
 * built.
 */
#include "helper/authority/peer_authority.h"

#include <sys/stat.h>

#include <cstdlib>

#include "platform/core/error.h"
#include "platform/core/file_url.h"
#include "platform/fs/no_follow_folder.h"

namespace brivane {

namespace {

// The database's home made one canonical text, and checked to be the peer's own: a
// home that is "/", missing, or someone else's folder is no home at all.
std::optional<PeerHome> ownHome(const platform::Account& account) {
    if (account.home.empty() || account.home.front() != '/')
        return std::nullopt;
    char* resolved = ::realpath(account.home.c_str(), nullptr);
    if (resolved == nullptr)
        return std::nullopt;
    const std::string path(resolved);
    std::free(resolved);
    if (path == "/")
        return std::nullopt;
    // The status is read from the folder once opened, and the open refuses links, so a link
    // swapped in after realpath is not taken for the home. An Error here leaves the peer without a
    // home instead of failing the whole lookup.
    try {
        const struct stat status = platform::NoFollowFolder::open(path).status();
        if (!S_ISDIR(status.st_mode) || status.st_uid != account.uid)
            return std::nullopt;
        return PeerHome{path, status.st_uid, status.st_gid};
    } catch (const Error&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<gid_t> PeerAuthority::administratorGroup(const platform::AccountDatabase& accounts,
                                                       const std::optional<std::string>& name) {
    // A configured name that matches no group gives no value; the default groups are not tried in
    // its place.
    if (name)
        return accounts.groupNamed(*name);
    for (const std::string_view candidate : PeerAuthoritySettings::defaultAdministratorGroups) {
        // The first existing group settles it: where both "sudo" and "wheel" exist, membership of
        // "wheel" alone does not make an administrator.
        if (const auto gid = accounts.groupNamed(std::string(candidate)))
            return gid;
    }
    return std::nullopt;
}

PeerAuthority PeerAuthority::of(uid_t peerUID, const PeerAuthoritySettings& settings) {
    const std::shared_ptr<const platform::AccountDatabase> accounts =
        settings.accounts ? settings.accounts : platform::systemAccountDatabase();
    const std::optional<platform::Account> account = accounts->accountForUid(peerUID);
    // Root needs no account entry or group to be an administrator. Any other uid without an
    // account gets neither administrator rights nor a home.
    bool administrator = peerUID == 0;
    if (!administrator && account) {
        if (const auto group = administratorGroup(*accounts, settings.administratorGroup))
            administrator = accounts->isMember(*account, *group);
    }
    return PeerAuthority(peerUID, administrator, account ? ownHome(*account) : std::nullopt);
}

std::optional<std::string> PeerAuthority::homePath() const {
    return home_ ? std::optional<std::string>(home_->path) : std::nullopt;
}

std::string PeerAuthority::guiDomain() const {
    return "gui/" + std::to_string(uid_);
}

bool PeerAuthority::isOwnPath(std::string_view path) const {
    return home_ && platform::isPathAtOrBelow(path, home_->path);
}

void PeerAuthority::requireAdministrator(std::string_view action) const {
    if (!administrator_)
        throw Error("Only an administrator may " + std::string(action) + ".");
}

// Being an administrator gives no exemption here: a peer without a home, even root, is refused for
// every path.
void PeerAuthority::requireOwnPath(std::string_view path) const {
    if (!isOwnPath(path))
        throw Error("Refusing to act on " + std::string(path) +
                    ": it is not in the requesting user's home folder.");
}

void PeerAuthority::requireDomain(std::string_view domain) const {
    if (domain == "system") {
        requireAdministrator("act on the system domain");
        return;
    }
    // The digits as the uid is written, byte for byte: "gui/0501" is not user 501.
    if (domain.starts_with("gui/") && domain != guiDomain())
        throw Error("Launchd gui domain must belong to the requesting user.");
}

}  // namespace brivane
