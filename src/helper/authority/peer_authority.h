// What a connected peer may ask the helper to change, decided from who it is and never
// from what a request says: its own home folder (the one the account database gives
// for its uid) and its own "gui/<uid>" launchd domain; the system (the "system" domain,
// the shared system folders) only when it is an administrator, that is root or a
// member of the administrators' group. Both services ask here before they act.
#pragma once

#include <sys/types.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system/account_database.h"

namespace brivane {

// How the helper tells who a peer is.
struct PeerAuthoritySettings {
    // Tried in this order when no group is named: the first that exists is the one.
    static constexpr std::array<std::string_view, 3> defaultAdministratorGroups = {"sudo", "wheel",
                                                                                   "admin"};

    // No value: the machine's database.
    std::shared_ptr<const platform::AccountDatabase> accounts;
    // No value: the first of defaultAdministratorGroups that the database knows.
    std::optional<std::string> administratorGroup;
};

// A peer's own home folder: resolved (no links, no trailing slash), and owned by it.
struct PeerHome {
    std::string path;
    uid_t owner = 0;
    gid_t group = 0;

    bool operator==(const PeerHome&) const = default;
};

class PeerAuthority {
  public:
    // The authority of the peer with this uid. It has a home only when the database
    // names an absolute folder for it, other than "/", that exists and belongs to it.
    static PeerAuthority of(uid_t peerUID, const PeerAuthoritySettings& settings);

    PeerAuthority(uid_t uid, bool administrator, std::optional<PeerHome> home)
        : uid_(uid), administrator_(administrator), home_(std::move(home)) {}

    uid_t uid() const { return uid_; }
    bool isAdministrator() const { return administrator_; }
    const std::optional<PeerHome>& home() const { return home_; }
    std::optional<std::string> homePath() const;
    // "gui/<uid>", the one per-user launchd domain this peer may act in.
    std::string guiDomain() const;

    // Whether the path is the peer's home folder or lies below it; false without a home.
    bool isOwnPath(std::string_view path) const;

    // Each throws brivane::Error with a message for the peer.
    // "Only an administrator may <action>."
    void requireAdministrator(std::string_view action) const;
    // The path must be the peer's own (isOwnPath).
    void requireOwnPath(std::string_view path) const;
    // "system" needs an administrator; a "gui/..." domain must be the peer's own. Other
    // texts are left to the command policy, which refuses them.
    void requireDomain(std::string_view domain) const;

    // The group that makes an account an administrator; no value when none exists.
    static std::optional<gid_t> administratorGroup(const platform::AccountDatabase& accounts,
                                                   const std::optional<std::string>& name);

  private:
    uid_t uid_;
    bool administrator_;
    std::optional<PeerHome> home_;
};

}  // namespace brivane
