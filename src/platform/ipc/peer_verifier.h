// Admission of a connected peer against a PeerRequirement, before anything is read from
// it. Who the peer is comes from the kernel (SO_PEERCRED): its uid must be one the
// requirement names, or belong to the named group. Only then is the executable checked,
// when the requirement names one: a pidfd pins the process so a recycled pid cannot
// stand in for it, and the file is opened through /proc/<pid>/exe and hashed through
// that descriptor, so a file swapped in at the path afterwards is never the one judged.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>

#include "platform/ipc/peer_requirement.h"
#include "platform/system/account_database.h"

namespace brivane::platform {

enum class PeerVerdict {
    admitted,
    noRequirement,           // the listener has no requirement that parsed
    namesNobody,             // the requirement names no uid and no group
    credentialsUnavailable,  // the kernel named no peer
    notNamed,                // neither a named uid nor a member of the named group
    executableUnavailable,   // /proc/<pid>/exe cannot be opened or read
    executableMismatch,      // another path, or the path now names another file
    digestMismatch,
    processGone,  // the peer ended (its pid may be someone else's now)
};

struct PeerCheckResult {
    PeerVerdict verdict = PeerVerdict::noRequirement;
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    std::string executablePath;  // when it was read
    bool admitted() const { return verdict == PeerVerdict::admitted; }
};

// The identity of the process at the other end of a connected Unix-domain socket.
struct PeerCredentials {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};
std::optional<PeerCredentials> peerCredentials(int socketFd);

class PeerVerifier {
  public:
    // Digests are kept for files whose status change is older than this, so a file
    // rewritten in the same instant as it was hashed is always hashed again.
    static constexpr std::size_t kDigestCacheCapacity = 64;

    // The group check asks `accounts` (the machine's database when none is given).
    explicit PeerVerifier(std::optional<PeerRequirement> requirement,
                          std::shared_ptr<const AccountDatabase> accounts = nullptr);

    PeerCheckResult check(int socketFd) const;

    // Whether the requirement names this peer by uid or group: the first half of check,
    // without the executable, cheap enough to ask before a peer is given a thread.
    bool namesIdentity(const PeerCredentials& peer) const;

    const std::optional<PeerRequirement>& requirement() const { return requirement_; }

  private:
    // (device, inode, size, modification ns, status change ns)
    using FileKey = std::tuple<dev_t, ino_t, off_t, long long, long long>;

    std::optional<std::string> digestOf(int fd) const;

    std::optional<PeerRequirement> requirement_;
    std::shared_ptr<const AccountDatabase> accounts_;
    mutable std::mutex cacheMutex_;
    mutable std::map<FileKey, std::string> digestCache_;
};

}  // namespace brivane::platform
