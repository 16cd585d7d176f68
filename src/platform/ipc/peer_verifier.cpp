/*
 * Decides whether the process at the other end of a Unix-domain socket is admitted, going from
 * cheap tests to costly ones. Control runs through check, which stops at the first test that fails
 * and reports it as the verdict: kernel credentials, then uid or group, then the executable's
 * path, inode and SHA-256. The executable steps depend on their order, since the liveness test
 * only vouches for what was read before it. Calls on one verifier share a digest cache, which has
 * its own mutex.
 */
#include "platform/ipc/peer_verifier.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

#include "platform/core/digest.h"
#include "platform/ipc/ipc_socket.h"

#ifndef SO_PEERPIDFD
#define SO_PEERPIDFD 77
#endif

namespace brivane::platform {

namespace {

// Only files whose last status change is at least this old are cached (the "racy
// timestamp" rule: a rewrite within the clock's granularity would keep the key).
constexpr long long kCacheSettleNanoseconds = 2'000'000'000;

long long nanoseconds(const timespec& t) {
    return static_cast<long long>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec;
}

// Asks the kernel for a descriptor of the peer process itself, which, unlike a pid, never comes to
// mean another process. Empty when the option fails; check then goes on without liveness tests.
UniqueFd peerPidfd(int socketFd) {
    int pidfd = -1;
    socklen_t size = sizeof pidfd;
    if (::getsockopt(socketFd, SOL_SOCKET, SO_PEERPIDFD, &pidfd, &size) != 0)
        return UniqueFd();
    return UniqueFd(pidfd);
}

// Signal 0 is never delivered; the kernel only runs its checks on the target, and the call fails
// once the process is gone.
bool processAlive(int pidfd) {
    return ::syscall(SYS_pidfd_send_signal, pidfd, 0, nullptr, 0) == 0;
}

std::optional<std::string> readLink(const std::string& path) {
    std::string buffer(PATH_MAX, '\0');
    const ssize_t size = ::readlink(path.c_str(), buffer.data(), buffer.size());
    // readlink cuts a long target silently and adds no terminator, so a completely filled buffer
    // counts as truncated and is refused.
    if (size < 0 || static_cast<std::size_t>(size) >= buffer.size())
        return std::nullopt;
    buffer.resize(static_cast<std::size_t>(size));
    return buffer;
}

bool admitsByIdentity(const PeerRequirement& requirement, const PeerCredentials& peer,
                      const AccountDatabase& accounts) {
    if (std::find(requirement.uids.begin(), requirement.uids.end(), peer.uid) !=
        requirement.uids.end()) {
        return true;
    }
    if (!requirement.group)
        return false;
    const auto gid = accounts.groupNamed(*requirement.group);
    if (!gid)
        return false;
    // The gid the kernel reported is enough by itself, so the account lookups are left for peers
    // running under another group.
    if (peer.gid == *gid)
        return true;
    // A uid with no account belongs to no group.
    const auto account = accounts.accountForUid(peer.uid);
    return account && accounts.isMember(*account, *gid);
}

}  // namespace

std::optional<PeerCredentials> peerCredentials(int socketFd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    // A socket without a connected peer can answer successfully with pid 0, so success alone is
    // not enough.
    if (::getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof credentials || credentials.pid <= 0) {
        return std::nullopt;
    }
    return PeerCredentials{credentials.pid, credentials.uid, credentials.gid};
}

PeerVerifier::PeerVerifier(std::optional<PeerRequirement> requirement,
                           std::shared_ptr<const AccountDatabase> accounts)
    : requirement_(std::move(requirement)),
      accounts_(accounts ? std::move(accounts) : systemAccountDatabase()) {}

bool PeerVerifier::namesIdentity(const PeerCredentials& peer) const {
    return requirement_ && requirement_->namesClients() &&
           admitsByIdentity(*requirement_, peer, *accounts_);
}

PeerCheckResult PeerVerifier::check(int socketFd) const {
    PeerCheckResult result;
    if (!requirement_)
        return result;  // noRequirement
    if (!requirement_->namesClients()) {
        result.verdict = PeerVerdict::namesNobody;
        return result;
    }
    const auto credentials = peerCredentials(socketFd);
    if (!credentials) {
        result.verdict = PeerVerdict::credentialsUnavailable;
        return result;
    }
    result.pid = credentials->pid;
    result.uid = credentials->uid;
    result.gid = credentials->gid;
    if (!admitsByIdentity(*requirement_, *credentials, *accounts_)) {
        result.verdict = PeerVerdict::notNamed;
        return result;
    }
    if (!requirement_->executable) {
        result.verdict = PeerVerdict::admitted;
        return result;
    }
    const PeerRequirement::Executable& required = *requirement_->executable;
    // Kernels without SO_PEERPIDFD give none; the pid is then trusted as it stands.
    const UniqueFd pidfd = peerPidfd(socketFd);

    const std::string exeLink = "/proc/" + std::to_string(credentials->pid) + "/exe";
    // Opening the link reaches the file the process is running, even if its path has since been
    // deleted or replaced.
    const UniqueFd exe(::open(exeLink.c_str(), O_RDONLY | O_CLOEXEC));
    const auto path = readLink(exeLink);
    struct stat opened {};
    if (!exe || !path || ::fstat(exe.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) {
        result.verdict = pidfd && !processAlive(pidfd.get()) ? PeerVerdict::processGone
                                                             : PeerVerdict::executableUnavailable;
        return result;
    }
    result.executablePath = *path;
    // Asked only after the link was opened and read: a peer still alive now has held its pid
    // throughout, so both results belong to it and not to a later process.
    if (pidfd && !processAlive(pidfd.get())) {
        result.verdict = PeerVerdict::processGone;
        return result;
    }
    // The path must still name the very file the process runs (a deleted or replaced
    // executable reads "<path> (deleted)" or names another inode).
    struct stat named {};
    if (*path != required.path || ::stat(path->c_str(), &named) != 0 ||
        named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) {
        result.verdict = PeerVerdict::executableMismatch;
        return result;
    }
    const auto digest = digestOf(exe.get());
    if (!digest) {
        result.verdict = PeerVerdict::executableUnavailable;
        return result;
    }
    if (*digest != required.sha256) {
        result.verdict = PeerVerdict::digestMismatch;
        return result;
    }
    result.verdict = PeerVerdict::admitted;
    return result;
}

std::optional<std::string> PeerVerifier::digestOf(int fd) const {
    struct stat before {};
    if (::fstat(fd, &before) != 0)
        return std::nullopt;
    const FileKey key{before.st_dev, before.st_ino, before.st_size, nanoseconds(before.st_mtim),
                      nanoseconds(before.st_ctim)};
    {
        // The lock is dropped while hashing, so a large file does not hold up other checks. Two
        // threads may then hash the same file, and the second emplace changes nothing.
        std::lock_guard lock(cacheMutex_);
        if (const auto found = digestCache_.find(key); found != digestCache_.end())
            return found->second;
    }
    // Through the descriptor's own /proc entry: the same open file, not a path lookup.
    const FileDigest digest = sha256OfFile("/proc/self/fd/" + std::to_string(fd));
    if (!digest)
        return std::nullopt;
    std::string hex = toHex(*digest.digest);

    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    struct stat after {};
    const bool unchanged = ::fstat(fd, &after) == 0 &&
                           nanoseconds(after.st_ctim) == nanoseconds(before.st_ctim) &&
                           after.st_size == before.st_size;
    // A status change at 10.0 s with the clock at 11.5 s is 1.5 s old and not cached; at 12.0 s it
    // is. The digest is returned either way.
    if (unchanged && nanoseconds(now) - nanoseconds(before.st_ctim) >= kCacheSettleNanoseconds) {
        std::lock_guard lock(cacheMutex_);
        // At 64 entries the whole cache is dropped, which costs later checks only a new hash.
        if (digestCache_.size() >= kDigestCacheCapacity)
            digestCache_.clear();
        digestCache_.emplace(key, hex);
    }
    return hex;
}

}  // namespace brivane::platform
