/*
 * Runs real listeners on Unix sockets in a temporary folder and watches them from the client's
 * side and through their counters. Connections are made with IpcClient where a proper reply
 * matters, and with raw sockets where the way a connection ends matters. The tests cover who is
 * admitted, which frames end a connection, how places are shared out among users, the order of
 * replies, and what may stand at the socket's path. A connect can succeed before the listener has
 * decided about the peer, so tests that depend on places being taken wait for the counters first.
 */
#include "platform/ipc/ipc_listener.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/ipc/ipc_client.h"
#include "platform/ipc_test_support.h"
#include "support/temp_dir.h"

namespace brivane::platform {
namespace {

using namespace ipc_test;
using namespace std::chrono_literals;

// Gives each test its own folder and one echo service. Listeners started in the same test share
// that service, so its `handled` count runs on across them, while the counters belong to each
// listener.
class IpcListenerTest : public ::testing::Test {
  protected:
    // Other users must be able to pass through the folder to reach the socket, but not write to
    // it: resume() refuses a folder that is open to all.
    IpcListenerTest() { ::chmod(folder_.path().c_str(), 0755); }

    // Returns a listener that already accepts connections. Its socket path follows from the folder
    // and the fixed service name, so two listeners in one test use the same path. The socket goes
    // away with the returned pointer, which the caller must therefore keep.
    std::unique_ptr<IpcListener> start(std::optional<PeerRequirement> requirement,
                                       IpcLimits limits = {}) {
        auto configuration = configurationFor(folder_.path(), std::move(requirement));
        configuration.limits = limits;
        auto listener = std::make_unique<IpcListener>(configuration, service_);
        listener->resume();
        return listener;
    }

    // Every use builds a new client and with it a new connection, which is why two calls raise
    // `admitted` by two.
    IpcClient client() const {
        return IpcClient(folder_.path(), "com.brivane.test.service", IpcClientOptions{::geteuid()});
    }

    testing::TempDir folder_;
    std::shared_ptr<EchoService> service_ = std::make_shared<EchoService>();
};

TEST_F(IpcListenerTest, AnAdmittedClientIsAnswered) {
    // By uid with the executable check, by one of several uids, by its group.
    PeerRequirement amongOthers;
    // The matching uid comes second, so a check that looked at the first entry alone would fail
    // here.
    amongOthers.uids = {::geteuid() + 1, ::geteuid()};
    PeerRequirement byGroup;
    // getgrgid() returns storage that a later lookup may overwrite, so the name is copied into the
    // requirement at once.
    const group* own = ::getgrgid(::getegid());
    ASSERT_NE(own, nullptr);
    byGroup.group = own->gr_name;
    for (const auto& requirement : {selfRequirement(), amongOthers, byGroup}) {
        SCOPED_TRACE(requirement.text());
        const auto listener = start(requirement);
        struct stat info {};
        ASSERT_EQ(::stat(listener->socketPath().c_str(), &info), 0);
        EXPECT_TRUE(S_ISSOCK(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0666u);  // admission rests on the peer check

        EXPECT_EQ(client().call(IpcMethod::reportVersion, {}, 5s), IpcReply(std::int64_t{2}));
        const IpcBytes payload = {'{', '"', 'x', '"', '}'};
        EXPECT_EQ(client().call(IpcMethod::trashFile, payload, 5s), IpcReply(payload));
        EXPECT_EQ(listener->counters().admitted, 2u);
        EXPECT_EQ(listener->counters().refused, 0u);
    }
}

// Each requirement differs from an admitting one in a single respect, and the last case has no
// requirement at all, which must admit nobody. A Unix socket closed with unread data gives its
// peer a reset, so "reset" together with `bytesRead` at zero shows that the request was never
// looked at.
TEST_F(IpcListenerTest, ARefusedPeerIsDisconnectedBeforeAnythingIsRead) {
    auto otherDigest = selfRequirement();
    otherDigest.executable->sha256 = std::string(64, '0');
    auto otherExecutable = selfRequirement();
    otherExecutable.executable->path = "/usr/bin/env";
    // The right executable run by another user proves nothing.
    auto otherUser = selfRequirement();
    otherUser.uids = {::geteuid() + 1};
    // Nor does it without any uid or group.
    auto nobodyNamed = selfRequirement();
    nobodyNamed.uids.clear();
    // A group this process is not in, neither by its gid nor by its account.
    auto otherGroup = selfRequirement();
    otherGroup.uids.clear();
    otherGroup.group = "nogroup";
    const std::vector<std::optional<PeerRequirement>> requirements = {
        otherDigest, otherExecutable, otherUser, nobodyNamed, otherGroup, std::nullopt};

    for (const auto& requirement : requirements) {
        const auto listener = start(requirement);
        const UniqueFd fd = rawConnect(listener->socketPath());
        ASSERT_TRUE(fd);
        EXPECT_EQ(sendAndObserve(fd.get(), encodeIpcRequestFrame(1, IpcMethod::reportVersion, {})),
                  "reset");
        EXPECT_THROW(client().call(IpcMethod::reportVersion, {}, 5s), IpcError);
        EXPECT_EQ(listener->counters().bytesRead, 0u);
        // Two refusals, one for the raw connection and one for the client.
        EXPECT_EQ(listener->counters().refused, 2u);
        EXPECT_EQ(service_->handled, 0);
    }
}

TEST_F(IpcListenerTest, BadFramesCloseTheConnectionWithoutAReply) {
    IpcLimits limits;
    // The first frame below carries 65 bytes, one more than this allows.
    limits.maxRequestBytes = 64;
    limits.readTimeout = 300ms;
    // Set before the listener starts, so that no connection can be asking for the exported methods
    // while the function is replaced.
    service_->exports = [](IpcMethod method) { return method != IpcMethod::trashFile; };
    const auto listener = start(selfRequirement(), limits);

    const std::vector<IpcBytes> frames = {
        encodeIpcRequestFrame(1, IpcMethod::inspectDirectory, IpcBytes(65, 'x')),  // too large
        encodeIpcFrame(1, 99, {}),                                                 // no method
        encodeIpcRequestFrame(1, IpcMethod::trashFile, {}),  // not exported here
        IpcBytes{0, 0, 0, 2, 0, 0, 0, 1, 13},                // length too short
    };
    for (const auto& frame : frames) {
        const UniqueFd fd = rawConnect(listener->socketPath());
        const std::string seen = sendAndObserve(fd.get(), frame);
        // Which of the two is seen depends on whether the server had read all the bytes before
        // closing: unread ones turn the end into a reset.
        EXPECT_TRUE(seen == "eof" || seen == "reset") << seen;
    }
    // Half a header, then silence: the read time-out ends the connection.
    const UniqueFd fd = rawConnect(listener->socketPath());
    // From here on this name hides the fixture's start().
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NE(sendAndObserve(fd.get(), IpcBytes{0, 0}), "data");
    // sendAndObserve() gives up after ten seconds with "recv-error", which would pass the check
    // above as well. Staying under five seconds shows that it was the server that ended the
    // connection.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(service_->handled, 0);
}

// Polls for about five seconds, 1000 rounds of 5 ms. The condition is evaluated once more for the
// result, so it must be repeatable and stay true once it holds.
bool waitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 1000 && !condition(); ++i)
        std::this_thread::sleep_for(5ms);
    return condition();
}

TEST_F(IpcListenerTest, ConnectionsBeyondTheLimitAreTurnedAway) {
    // Over the total, and over one user's share: busy connections keep their places.
    IpcLimits total;
    total.maxConnections = 2;
    IpcLimits share;
    share.maxConnectionsPerUser = 2;
    for (IpcLimits limits : {total, share}) {
        // With an age of one hour the two silent connections do not count as idle, so neither may
        // be evicted to make room for the third.
        limits.idleEvictionAge = 1h;
        const auto listener = start(selfRequirement(), limits);
        const UniqueFd first = rawConnect(listener->socketPath());
        const UniqueFd second = rawConnect(listener->socketPath());
        // Without this wait the third connection could be judged before the first two hold their
        // places.
        ASSERT_TRUE(waitFor([&] { return listener->counters().admitted == 2; }));

        const UniqueFd third = rawConnect(listener->socketPath());
        EXPECT_EQ(
            sendAndObserve(third.get(), encodeIpcRequestFrame(1, IpcMethod::reportVersion, {})),
            "reset");
        EXPECT_EQ(listener->counters().overLimit, 1u);
        // The turned away connection must not have harmed those already in place.
        EXPECT_EQ(
            sendAndObserve(first.get(), encodeIpcRequestFrame(1, IpcMethod::reportVersion, {})),
            "data");
    }
}

TEST_F(IpcListenerTest, IdleConnectionsNeverLockOutANewClient) {
    IpcLimits limits;
    limits.idleEvictionAge = 50ms;
    const auto listener = start(selfRequirement(), limits);
    std::vector<UniqueFd> idle;
    for (int i = 0; i < 20; ++i)
        idle.push_back(rawConnect(listener->socketPath()));
    // Waits until the counters account for at least the twenty attempts and the user's share has
    // been filled.
    ASSERT_TRUE(waitFor([&] {
        const auto counters = listener->counters();
        return counters.admitted + counters.overLimit + counters.evicted >= 20 &&
               counters.admitted >= limits.maxConnectionsPerUser;
    }));
    // Lets even the youngest of the connections grow older than the eviction age, so a place can
    // be freed whenever the new clients need one.
    std::this_thread::sleep_for(limits.idleEvictionAge + 20ms);

    // A new client takes the place of the longest idle connection.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(client().call(IpcMethod::reportVersion, {}, 5s), IpcReply(std::int64_t{2}));
    EXPECT_GE(listener->counters().evicted, 1u);

    // An idle connection is closed once the read time-out has passed, whatever the room.
    limits.readTimeout = 100ms;
    // Rules out eviction by age, so that only the read time-out can close the quiet connection.
    limits.idleEvictionAge = 1h;
    // The first listener still exists; this one takes over the same socket path, so the next
    // connection reaches the strict limits.
    const auto strict = start(selfRequirement(), limits);
    const UniqueFd quiet = rawConnect(strict->socketPath());
    timeval timeout{5, 0};
    ::setsockopt(quiet.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::uint8_t byte = 0;
    const auto before = std::chrono::steady_clock::now();
    // Zero means the server closed its end. If the client's own five-second time-out ran out,
    // recv() would return -1 instead.
    EXPECT_EQ(::recv(quiet.get(), &byte, 1, 0), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 3s);
}

// With four places and two for each user, four attempts by one user must end as two admitted and
// two over the limit, even though two places are still empty. Those two are what the other user
// then draws on.
TEST_F(IpcListenerTest, OneUserCannotTakeTheRoomOfAnother) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "connecting as another user needs root";
    constexpr uid_t kOther = 65534;
    IpcLimits limits;
    limits.maxConnections = 4;
    limits.maxConnectionsPerUser = 2;
    limits.idleEvictionAge = 1h;
    PeerRequirement both;
    both.uids = {::geteuid(), kOther};
    const auto listener = start(both, limits);
    // The descriptors are kept because closing one would give its place back.
    std::vector<UniqueFd> own;
    for (int i = 0; i < 4; ++i)
        own.push_back(rawConnect(listener->socketPath()));
    ASSERT_TRUE(waitFor(
        [&] { return listener->counters().overLimit == 2 && listener->counters().admitted == 2; }));

    // The other user's share is still free.
    const UniqueFd other = connectAsUser(listener->socketPath(), kOther, kOther);
    ASSERT_TRUE(other);
    EXPECT_EQ(sendAndObserve(other.get(), encodeIpcRequestFrame(1, IpcMethod::reportVersion, {})),
              "data");
    EXPECT_EQ(listener->counters().admitted, 3u);
    EXPECT_EQ(listener->counters().overLimit, 2u);
}

// Whether the server has closed its end: the client reads the end, or a reset.
bool closedByServer(int fd) {
    // Does not block: an open connection with nothing to read yields EAGAIN and counts as not
    // closed. The caller must therefore know that the server has already acted, for instance
    // because a later connection has been answered.
    std::uint8_t byte = 0;
    const ssize_t got = ::recv(fd, &byte, 1, MSG_DONTWAIT);
    return got == 0 || (got < 0 && errno == ECONNRESET);
}

// Follows four places through the evictions. At first the holders are first, first, second,
// second. The third user replaces the oldest connection of the first, leaving first, second,
// second, third; root then replaces the oldest of the second, leaving first, second, third, root.
// Now everyone holds one place, so no newcomer has a claim on another's.
TEST_F(IpcListenerTest, UsersHoldingEveryPlaceLockNobodyOut) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "connecting as another user needs root";
    constexpr uid_t kFirst = 65534;
    constexpr uid_t kSecond = 65533;
    constexpr uid_t kThird = 65532;
    constexpr uid_t kStranger = 65531;
    IpcLimits limits;
    limits.maxConnections = 4;
    limits.maxConnectionsPerUser = 2;
    // No deadline and no idle age comes into play: all follows from the order of arrival.
    limits.readTimeout = 1h;
    limits.idleEvictionAge = 1h;
    PeerRequirement named;
    named.uids = {::geteuid(), kFirst, kSecond, kThird};
    const auto listener = start(named, limits);
    // Root connects directly; the other users go through a child process that changes its ids
    // before it connects.
    const auto connect = [&](uid_t uid) {
        return uid == ::geteuid() ? rawConnect(listener->socketPath())
                                  : connectAsUser(listener->socketPath(), uid, uid);
    };
    const IpcBytes request = encodeIpcRequestFrame(1, IpcMethod::reportVersion, {});
    // Two bytes are less than a header, so the server is left waiting in the middle of a frame.
    const IpcBytes frameBegun(request.begin(), request.begin() + 2);

    // Two users take every place, each connection with a frame begun and never finished.
    std::vector<UniqueFd> held;
    // The order matters: the first user's connections must be the oldest, since age decides
    // between two users holding equally many.
    for (const uid_t uid : {kFirst, kFirst, kSecond, kSecond}) {
        held.push_back(connect(uid));
        ASSERT_TRUE(held.back());
        ASSERT_EQ(::send(held.back().get(), frameBegun.data(), frameBegun.size(), MSG_NOSIGNAL), 2);
    }

    // A third user gets in and is answered; the first user, holding as many as the second
    // but longer, loses its oldest connection.
    const UniqueFd third = connect(kThird);
    EXPECT_EQ(sendAndObserve(third.get(), request), "data");
    // The answer to the third user shows that room has been made, so the check need not wait.
    EXPECT_TRUE(closedByServer(held[0].get()));
    for (std::size_t i = 1; i < held.size(); ++i)
        EXPECT_FALSE(closedByServer(held[i].get())) << i;

    // Root as well, now at the cost of the second user, who holds the most.
    const UniqueFd root = connect(::geteuid());
    EXPECT_EQ(sendAndObserve(root.get(), request), "data");
    EXPECT_TRUE(closedByServer(held[2].get()));
    EXPECT_FALSE(closedByServer(held[1].get()));
    EXPECT_FALSE(closedByServer(held[3].get()));
    EXPECT_EQ(listener->counters().evicted, 2u);

    // Neither holder can take a place back from a user holding as many as it does, and a
    // peer the requirement does not name takes nobody's place.
    for (const uid_t uid : {kFirst, kSecond, kStranger}) {
        const UniqueFd again = connect(uid);
        ASSERT_TRUE(again);
        EXPECT_EQ(sendAndObserve(again.get(), request), "reset") << uid;
    }
    EXPECT_EQ(listener->counters().evicted, 2u);
    // All three attempts count here, the stranger's too.
    EXPECT_EQ(listener->counters().overLimit, 3u);
    EXPECT_FALSE(closedByServer(third.get()));
    EXPECT_FALSE(closedByServer(root.get()));
}

// Replies leave as they are ready, not in the order of the requests.
TEST_F(IpcListenerTest, RepliesMayOvertakeEachOther) {
    // The first reply is held until the second has been sent.
    class SlowFirst : public IpcService {
      public:
        bool exportsMethod(IpcMethod) const override { return true; }
        void handle(IpcMethod, IpcBytes payload, const IpcPeer&, IpcReplySender reply) override {
            // Guards the two fields below in case the requests are handled on different threads.
            std::lock_guard guard(lock_);
            // If the second request happens to be handled first, the first is answered at once,
            // and the order of the replies is the same.
            if (payload == IpcBytes{'1'} && !secondSent_) {
                // The sender outlives this call: a service may return from handle() and reply
                // later.
                held_ = reply;
                return;
            }
            // Sent under the lock and before the held reply is released, which fixes the order: 2,
            // then 1.
            reply.send(payload);
            if (payload == IpcBytes{'2'}) {
                secondSent_ = true;
                if (held_)
                    held_->send(IpcBytes{'1'});
            }
        }

      private:
        std::mutex lock_;
        bool secondSent_ = false;
        std::optional<IpcReplySender> held_;
    };
    auto configuration = configurationFor(folder_.path(), selfRequirement());
    IpcListener listener(configuration, std::make_shared<SlowFirst>());
    listener.resume();
    const UniqueFd fd = rawConnect(listener.socketPath());
    // Both requests leave in one send, so the server has the second at hand while the first is
    // still unanswered.
    IpcBytes both = encodeIpcRequestFrame(1, IpcMethod::executePrivilegedOperation, IpcBytes{'1'});
    const IpcBytes second =
        encodeIpcRequestFrame(2, IpcMethod::executePrivilegedOperation, IpcBytes{'2'});
    both.insert(both.end(), second.begin(), second.end());
    ASSERT_EQ(::send(fd.get(), both.data(), both.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(both.size()));
    // The client has said all it will; its replies are still delivered.
    ::shutdown(fd.get(), SHUT_WR);

    std::vector<std::uint32_t> order;
    for (int i = 0; i < 2; ++i) {
        // Each reply is a header and one payload byte, so reading exactly this much keeps the
        // stream aligned on the next frame.
        std::uint8_t frame[kIpcFrameHeaderBytes + 1];
        ASSERT_EQ(ipcReadExact(fd.get(), frame, sizeof frame, ipcDeadlineAfter(5s)),
                  IpcIoResult::ok);
        const auto header = decodeIpcFrameHeader(
            std::span<const std::uint8_t, kIpcFrameHeaderBytes>(frame, kIpcFrameHeaderBytes), 16);
        ASSERT_TRUE(header);
        order.push_back(header->callId);
    }
    EXPECT_EQ(order, (std::vector<std::uint32_t>{2, 1}));
}

TEST_F(IpcListenerTest, TheRunFolderMustBeAPrivateFolderOfItsOwner) {
    namespace fs = std::filesystem;
    // Building the listener must succeed; it is resume() that examines the folder and throws.
    const auto expectRefused = [&](const std::string& folder, uid_t owner) {
        auto configuration = configurationFor(folder, selfRequirement());
        configuration.runDirectoryOwner = owner;
        IpcListener listener(configuration, service_);
        EXPECT_THROW(listener.resume(), IpcError) << folder;
    };
    const std::string open = folder_.mkdir("open");
    ::chmod(open.c_str(), 0777);
    expectRefused(open, ::geteuid());
    // The folder belongs to this user while the configuration names another uid as its owner.
    expectRefused(folder_.mkdir("other"), ::geteuid() + 1);
    fs::create_directory_symlink(folder_.mkdir("real"), folder_ / "link");
    expectRefused(folder_ / "link", ::geteuid());
    expectRefused(folder_ / "missing", ::geteuid());
    // The refusal must come before anything is created through the link.
    EXPECT_TRUE(fs::is_empty(folder_ / "real"));
}

TEST_F(IpcListenerTest, AStaleSocketOrLinkIsReplacedAndNothingElseIs) {
    namespace fs = std::filesystem;
    const std::string socketFile = folder_ / "com.brivane.test.service.sock";
    {
        // Ending the scope removes the listener's socket file, but the hard link keeps the socket
        // itself under a second name. Renamed back, it is a socket file that nobody listens on.
        const auto stale = start(selfRequirement());
        // A listener that died without cleaning up leaves its socket file behind.
        ASSERT_EQ(::link(socketFile.c_str(), (folder_ / "keep.sock").c_str()), 0);
    }
    ASSERT_EQ(::rename((folder_ / "keep.sock").c_str(), socketFile.c_str()), 0);
    // The returned listener is destroyed at once and takes its socket file with it, which leaves
    // the path free for the symlink below.
    EXPECT_NO_THROW(start(selfRequirement()));

    const std::string target = folder_.write("victim", "precious");
    fs::create_symlink(target, socketFile);
    {
        const auto listener = start(selfRequirement());
        EXPECT_EQ(client().call(IpcMethod::reportVersion, {}, 5s), IpcReply(std::int64_t{2}));
    }
    // The link itself was replaced; its target was neither removed nor written through.
    EXPECT_EQ(testing::readFile(target), "precious");
    // symlink_status() does not follow links, so a leftover link would be noticed too.
    EXPECT_FALSE(fs::exists(fs::symlink_status(socketFile)));  // removed at invalidation

    // An ordinary file at the path is not the listener's to remove, so resume() must throw and
    // leave the contents alone.
    folder_.write("com.brivane.test.service.sock", "a file");
    auto configuration = configurationFor(folder_.path(), selfRequirement());
    IpcListener listener(configuration, service_);
    EXPECT_THROW(listener.resume(), IpcError);
    EXPECT_EQ(testing::readFile(socketFile), "a file");
}

}  // namespace
}  // namespace brivane::platform
