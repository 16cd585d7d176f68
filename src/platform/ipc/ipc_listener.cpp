#include "platform/ipc/ipc_listener.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/errno_text.h"
#include "platform/ipc/ipc_frame.h"
#include "platform/ipc/ipc_socket.h"
#include "platform/ipc/peer_verifier.h"

namespace brivane::platform {

namespace {

using Clock = std::chrono::steady_clock;

// How often a connection with replies outstanding looks again at its idle clock.
constexpr std::chrono::milliseconds kPendingRecheck{200};

constexpr int kListenBacklog = 64;

}  // namespace

// One accepted connection. The descriptor is closed only when the last reference goes,
// so a late reply can never write to a recycled descriptor; "breaking" a connection
// shuts it down, which wakes its reader and makes later writes fail at once.
struct IpcConnection {
    UniqueFd fd;
    IpcLimits limits;
    std::mutex writeMutex;
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t pending = 0;
    Clock::time_point lastReply{};
    bool broken = false;
    // Admitted and waiting for the next frame to begin, since when.
    bool waitingForFrame = false;
    Clock::time_point waitingSince{};

    // Since when it has been idle: admitted, no frame begun (nothing waiting to be read)
    // and no reply outstanding. No value while it is busy or closing.
    std::optional<Clock::time_point> idleSince() {
        std::lock_guard lock(mutex);
        return idleSinceLocked();
    }

    // Closes the connection if it is still idle since at most `before`.
    bool evictIfIdleSince(Clock::time_point before) {
        {
            std::lock_guard lock(mutex);
            const auto since = idleSinceLocked();
            if (!since || *since > before)
                return false;
            broken = true;
            ::shutdown(fd.get(), SHUT_RDWR);
        }
        changed.notify_all();
        return true;
    }

    // Whether it still serves a client; a broken connection is on its way out.
    bool isLive() { return !isBroken(); }

    void breakConnection() {
        {
            std::lock_guard lock(mutex);
            broken = true;
            if (fd)
                ::shutdown(fd.get(), SHUT_RDWR);
        }
        changed.notify_all();
    }

    // Closes a connection nothing was read from: with its bytes still queued, the
    // client's side reports a reset instead of an orderly end.
    void closeUnread() {
        std::lock_guard lock(mutex);
        broken = true;
        fd.reset();
    }

    bool isBroken() {
        std::lock_guard lock(mutex);
        return broken;
    }

  private:
    std::optional<Clock::time_point> idleSinceLocked() {
        if (broken || !waitingForFrame || pending > 0 || !fd)
            return std::nullopt;
        pollfd readable{fd.get(), POLLIN, 0};
        if (::poll(&readable, 1, 0) != 0)
            return std::nullopt;  // a frame has begun to arrive, or the client hung up
        return std::max(waitingSince, lastReply);
    }

  public:
    void releaseSlot(bool replied) {
        {
            std::lock_guard lock(mutex);
            if (pending > 0)
                --pending;
            if (replied)
                lastReply = Clock::now();
        }
        changed.notify_all();
    }

    void write(const IpcBytes& frame) {
        std::lock_guard lock(writeMutex);
        if (isBroken())
            return;
        const IpcIoResult result = ipcWriteAll(fd.get(), frame.data(), frame.size(),
                                               ipcDeadlineAfter(limits.writeTimeout));
        if (result != IpcIoResult::ok)
            breakConnection();
    }
};

struct IpcReplySender::State {
    std::shared_ptr<IpcConnection> connection;
    std::uint32_t callId = 0;
    std::atomic<bool> sent{false};

    State(std::shared_ptr<IpcConnection> c, std::uint32_t id)
        : connection(std::move(c)), callId(id) {}
    ~State() {
        if (!sent.load())
            connection->releaseSlot(false);
    }
};

void IpcReplySender::send(IpcReply reply) const {
    if (!state_ || state_->sent.exchange(true))
        return;
    IpcConnection& connection = *state_->connection;
    const IpcBytes body = encodeIpcReplyBody(reply);
    if (body.size() > connection.limits.maxReplyBytes) {
        // Nothing well-formed can be said within the limit: the client sees the close.
        connection.breakConnection();
    } else {
        connection.write(encodeIpcFrame(state_->callId, ipcReplyKindCode(reply), body));
    }
    connection.releaseSlot(true);
}

struct IpcListener::Impl {
    struct Worker {
        std::thread thread;
        std::shared_ptr<IpcConnection> connection;
        std::shared_ptr<std::atomic<bool>> done;
        // The peer's uid as the kernel named it at accept; no value when it named none.
        std::optional<uid_t> uid;
        // Order of acceptance: the lowest is the oldest.
        std::uint64_t sequence = 0;
    };

    IpcListenerConfiguration configuration;
    std::shared_ptr<IpcService> service;
    PeerVerifier verifier;
    std::string socketName;

    UniqueFd runDirectory;
    UniqueFd listenSocket;
    UniqueFd stopEvent;
    dev_t socketDevice = 0;
    ino_t socketInode = 0;
    std::thread acceptThread;

    std::mutex mutex;
    std::list<Worker> workers;
    std::uint64_t nextSequence = 0;
    bool resumed = false;
    bool invalidated = false;
    std::atomic<bool> stopping{false};

    std::atomic<std::size_t> admitted{0};
    std::atomic<std::size_t> refused{0};
    std::atomic<std::size_t> overLimit{0};
    std::atomic<std::size_t> evicted{0};
    std::atomic<std::size_t> bytesRead{0};
    std::atomic<std::size_t> framesRead{0};

    Impl(IpcListenerConfiguration c, std::shared_ptr<IpcService> s)
        : configuration(std::move(c)), service(std::move(s)), verifier(configuration.requirement) {}

    void openSocket();
    void acceptLoop();
    void reapFinishedLocked();
    std::size_t liveConnectionsLocked(const std::optional<uid_t>& uid, bool sameUserOnly);
    bool makeRoomLocked(const std::optional<uid_t>& uid, bool namedByRequirement);
    bool evictFromLargestHolderLocked(const std::optional<uid_t>& uid);
    bool evictIdleLocked(const std::optional<uid_t>& uid);
    void serve(const std::shared_ptr<IpcConnection>& connection);
    void serveAdmitted(const std::shared_ptr<IpcConnection>& connection, const IpcPeer& peer);
};

void IpcListener::Impl::openSocket() {
    socketName = ipcSocketFileName(configuration.serviceName);
    runDirectory =
        ipcOpenCheckedRunDirectory(configuration.runDirectory, configuration.runDirectoryOwner);
    const auto fail = [&](const std::string& what, int error) {
        throw IpcError(IpcError::Kind::setupFailed, "Cannot " + what + " " +
                                                        configuration.runDirectory + "/" +
                                                        socketName + ": " + errnoText(error) + ".");
    };
    // A stale socket (or a link someone left) is removed as an entry of the checked
    // folder, never followed; anything else at the name is not ours to remove.
    struct stat existing {};
    if (::fstatat(runDirectory.get(), socketName.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISSOCK(existing.st_mode) && !S_ISLNK(existing.st_mode)) {
            throw IpcError(
                IpcError::Kind::setupFailed,
                configuration.runDirectory + "/" + socketName + " exists and is not a socket.");
        }
        if (::unlinkat(runDirectory.get(), socketName.c_str(), 0) != 0 && errno != ENOENT)
            fail("remove the stale socket", errno);
    }

    UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket)
        fail("create a socket for", errno);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = ipcPathBelowDescriptor(runDirectory.get(), socketName);
    if (path.size() >= sizeof address.sun_path)
        fail("name the socket", ENAMETOOLONG);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        fail("bind", errno);
    // Anyone may connect; admission rests on the peer check.
    if (::fchmodat(runDirectory.get(), socketName.c_str(), 0666, 0) != 0) {
        const int error = errno;
        ::unlinkat(runDirectory.get(), socketName.c_str(), 0);
        fail("set the permissions of", error);
    }
    struct stat bound {};
    if (::fstatat(runDirectory.get(), socketName.c_str(), &bound, AT_SYMLINK_NOFOLLOW) == 0) {
        socketDevice = bound.st_dev;
        socketInode = bound.st_ino;
    }
    if (::listen(socket.get(), kListenBacklog) != 0) {
        const int error = errno;
        ::unlinkat(runDirectory.get(), socketName.c_str(), 0);
        fail("listen on", error);
    }
    UniqueFd event(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!event) {
        const int error = errno;
        ::unlinkat(runDirectory.get(), socketName.c_str(), 0);
        fail("prepare", error);
    }
    listenSocket = std::move(socket);
    stopEvent = std::move(event);
}

void IpcListener::Impl::reapFinishedLocked() {
    for (auto it = workers.begin(); it != workers.end();) {
        if (it->done->load()) {
            it->thread.join();
            it = workers.erase(it);
        } else {
            ++it;
        }
    }
}

std::size_t IpcListener::Impl::liveConnectionsLocked(const std::optional<uid_t>& uid,
                                                     bool sameUserOnly) {
    return static_cast<std::size_t>(std::count_if(workers.begin(), workers.end(), [&](Worker& w) {
        return (!sameUserOnly || w.uid == uid) && w.connection->isLive();
    }));
}

// Room for one more connection of `uid`, within its own share and the total. Within its
// share, only its own idle connection gives up its place. When the listener is full, a
// user the requirement names is let in at the cost of the user holding the most: always
// when it holds none, and otherwise when that user holds at least two more (so two
// users never take places from each other in turn). Failing that, its own idle
// connection may make way. A peer the requirement does not name takes nobody's place.
bool IpcListener::Impl::makeRoomLocked(const std::optional<uid_t>& uid, bool namedByRequirement) {
    const IpcLimits& limits = configuration.limits;
    if (liveConnectionsLocked(uid, true) >= limits.maxConnectionsPerUser && !evictIdleLocked(uid))
        return false;
    if (liveConnectionsLocked(uid, false) < limits.maxConnections)
        return true;
    if (namedByRequirement && evictFromLargestHolderLocked(uid))
        return true;
    return evictIdleLocked(uid);
}

// Closes the oldest connection, busy or not, of the user holding the most connections
// (of two holding as many, the one whose oldest is older), when that is fair to `uid`.
bool IpcListener::Impl::evictFromLargestHolderLocked(const std::optional<uid_t>& uid) {
    struct Holding {
        std::optional<uid_t> uid;
        std::size_t count = 0;
        Worker* oldest = nullptr;
    };
    std::vector<Holding> holdings;
    for (Worker& worker : workers) {
        if (!worker.connection->isLive())
            continue;
        auto it = std::find_if(holdings.begin(), holdings.end(),
                               [&](const Holding& h) { return h.uid == worker.uid; });
        if (it == holdings.end())
            it = holdings.insert(holdings.end(), Holding{worker.uid, 0, &worker});
        ++it->count;
        if (worker.sequence < it->oldest->sequence)
            it->oldest = &worker;
    }
    const Holding* largest = nullptr;
    std::size_t own = 0;
    for (const Holding& holding : holdings) {
        if (holding.uid == uid)
            own = holding.count;
        if (largest == nullptr || holding.count > largest->count ||
            (holding.count == largest->count &&
             holding.oldest->sequence < largest->oldest->sequence)) {
            largest = &holding;
        }
    }
    if (largest == nullptr || largest->uid == uid)
        return false;
    if (own > 0 && largest->count < own + 2)
        return false;
    largest->oldest->connection->breakConnection();
    evicted.fetch_add(1);
    return true;
}

// Closes the longest idle connection of `uid` that has been idle for at least the
// eviction age.
bool IpcListener::Impl::evictIdleLocked(const std::optional<uid_t>& uid) {
    const auto oldestAllowed = Clock::now() - configuration.limits.idleEvictionAge;
    for (;;) {
        IpcConnection* oldest = nullptr;
        Clock::time_point oldestSince = oldestAllowed;
        for (Worker& worker : workers) {
            if (worker.uid != uid)
                continue;
            const auto since = worker.connection->idleSince();
            if (since && *since <= oldestSince) {
                oldest = worker.connection.get();
                oldestSince = *since;
            }
        }
        if (oldest == nullptr)
            return false;
        // It may have turned busy since it was looked at; then look again.
        if (oldest->evictIfIdleSince(oldestAllowed)) {
            evicted.fetch_add(1);
            return true;
        }
    }
}

void IpcListener::Impl::acceptLoop() {
    for (;;) {
        if (ipcWaitReadable(listenSocket.get(), IpcDeadline::max(), stopEvent.get()) ==
            IpcIoResult::cancelled) {
            return;
        }
        UniqueFd accepted(
            ::accept4(listenSocket.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!accepted) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors: give the running connections a moment to end.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            continue;
        }
        std::optional<uid_t> uid;
        bool named = false;
        if (const auto credentials = peerCredentials(accepted.get())) {
            uid = credentials->uid;
            named = verifier.namesIdentity(*credentials);
        }
        std::lock_guard lock(mutex);
        reapFinishedLocked();
        if (stopping.load())
            return;
        if (!makeRoomLocked(uid, named)) {
            overLimit.fetch_add(1);
            continue;  // closed unread
        }
        auto connection = std::make_shared<IpcConnection>();
        connection->fd = std::move(accepted);
        connection->limits = configuration.limits;
        auto done = std::make_shared<std::atomic<bool>>(false);
        try {
            std::thread thread([this, connection, done] {
                try {
                    serve(connection);
                } catch (...) {
                    connection->breakConnection();
                }
                done->store(true);
            });
            workers.push_back(Worker{std::move(thread), connection, done, uid, nextSequence++});
        } catch (const std::system_error&) {
            // No thread to serve it: the connection closes unread.
        }
    }
}

void IpcListener::Impl::serve(const std::shared_ptr<IpcConnection>& connection) {
    const PeerCheckResult check = verifier.check(connection->fd.get());
    if (!check.admitted()) {
        refused.fetch_add(1);
        connection->closeUnread();  // no request was taken, so no reply can still write
        return;
    }
    admitted.fetch_add(1);
    serveAdmitted(connection, IpcPeer{check.pid, check.uid, check.gid});
    connection->breakConnection();
}

void IpcListener::Impl::serveAdmitted(const std::shared_ptr<IpcConnection>& connection,
                                      const IpcPeer& peer) {
    const IpcLimits& limits = configuration.limits;
    const int fd = connection->fd.get();
    const int cancel = stopEvent.get();
    auto lastActivity = Clock::now();
    for (;;) {
        // Wait for the next frame to begin. A connection with no reply outstanding may
        // idle only for the read time-out; one waiting for replies may wait for them.
        for (;;) {
            std::size_t pending = 0;
            {
                std::lock_guard lock(connection->mutex);
                if (connection->broken)
                    return;
                if (!connection->waitingForFrame) {
                    connection->waitingForFrame = true;
                    connection->waitingSince = Clock::now();
                }
                pending = connection->pending;
                lastActivity = std::max(lastActivity, connection->lastReply);
            }
            const auto now = Clock::now();
            const auto idleDeadline = lastActivity + limits.readTimeout;
            if (pending == 0 && now >= idleDeadline)
                return;
            auto slice = now + kPendingRecheck;
            if (pending == 0)
                slice = std::min(slice, idleDeadline);
            const IpcIoResult waited = ipcWaitReadable(fd, slice, cancel);
            if (waited == IpcIoResult::ok) {
                std::lock_guard lock(connection->mutex);
                if (connection->broken)
                    return;  // given up to a new client while the frame arrived
                connection->waitingForFrame = false;
                break;
            }
            if (waited != IpcIoResult::timedOut)
                return;
        }

        const IpcDeadline frameDeadline = ipcDeadlineAfter(limits.readTimeout);
        std::uint8_t header[kIpcFrameHeaderBytes];
        std::size_t got = 0;
        IpcIoResult result = ipcReadExact(fd, header, sizeof header, frameDeadline, cancel, &got);
        bytesRead.fetch_add(got);
        if (result == IpcIoResult::closed && got == 0) {
            // The client has said all it will say; its replies may still be due.
            std::unique_lock lock(connection->mutex);
            connection->changed.wait(
                lock, [&] { return connection->pending == 0 || connection->broken; });
            return;
        }
        if (result != IpcIoResult::ok)
            return;
        const auto frame = decodeIpcFrameHeader(header, limits.maxRequestBytes);
        if (!frame)
            return;
        IpcBytes payload(frame->payloadBytes);
        got = 0;
        result = ipcReadExact(fd, payload.data(), payload.size(), frameDeadline, cancel, &got);
        bytesRead.fetch_add(got);
        if (result != IpcIoResult::ok)
            return;
        framesRead.fetch_add(1);
        if (!isIpcMethodCode(frame->code))
            return;
        const auto method = static_cast<IpcMethod>(frame->code);
        if (!service->exportsMethod(method))
            return;
        {
            std::unique_lock lock(connection->mutex);
            connection->changed.wait(lock, [&] {
                return connection->pending < limits.maxPendingRepliesPerConnection ||
                       connection->broken;
            });
            if (connection->broken)
                return;
            ++connection->pending;
        }
        service->handle(
            method, std::move(payload), peer,
            IpcReplySender(std::make_shared<IpcReplySender::State>(connection, frame->callId)));
        lastActivity = Clock::now();
    }
}

IpcListener::IpcListener(IpcListenerConfiguration configuration,
                         std::shared_ptr<IpcService> service)
    : impl_(std::make_shared<Impl>(std::move(configuration), std::move(service))) {}

IpcListener::~IpcListener() {
    invalidate();
}

void IpcListener::resume() {
    std::lock_guard lock(impl_->mutex);
    if (impl_->resumed || impl_->invalidated)
        return;
    impl_->openSocket();
    impl_->resumed = true;
    impl_->acceptThread = std::thread([impl = impl_.get()] { impl->acceptLoop(); });
}

void IpcListener::invalidate() {
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->invalidated)
            return;
        impl_->invalidated = true;
        if (!impl_->resumed)
            return;
        impl_->stopping.store(true);
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(impl_->stopEvent.get(), &one, sizeof one);
    }
    impl_->acceptThread.join();
    std::list<Impl::Worker> workers;
    {
        std::lock_guard lock(impl_->mutex);
        workers.swap(impl_->workers);
    }
    for (auto& worker : workers)
        worker.connection->breakConnection();
    for (auto& worker : workers)
        worker.thread.join();
    // Remove the socket file only while it is still the one this listener made.
    struct stat current {};
    if (::fstatat(impl_->runDirectory.get(), impl_->socketName.c_str(), &current,
                  AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISSOCK(current.st_mode) && current.st_dev == impl_->socketDevice &&
        current.st_ino == impl_->socketInode) {
        ::unlinkat(impl_->runDirectory.get(), impl_->socketName.c_str(), 0);
    }
    impl_->listenSocket.reset();
}

const IpcListenerConfiguration& IpcListener::configuration() const {
    return impl_->configuration;
}

std::string IpcListener::socketPath() const {
    return impl_->configuration.runDirectory + "/" +
           ipcSocketFileName(impl_->configuration.serviceName);
}

IpcListenerCounters IpcListener::counters() const {
    return IpcListenerCounters{impl_->admitted.load(),  impl_->refused.load(),
                               impl_->overLimit.load(), impl_->evicted.load(),
                               impl_->bytesRead.load(), impl_->framesRead.load()};
}

}  // namespace brivane::platform
