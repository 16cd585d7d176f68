/*
 * Calls real listeners and one hand-made socket server through IpcClient and checks the reply or
 * the kind of error. A client finds its server by folder and service name and compares the
 * server's user with the one it expects before it sends anything. Server and client share this
 * process, so most tests expect the current effective user. A listener is resumed before it is
 * called. The last test covers the gate that runs work only while no call is in flight and turns
 * new calls away meanwhile.
 */
#include "platform/ipc/ipc_client.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "platform/ipc_test_support.h"
#include "support/temp_dir.h"

namespace brivane::platform {
namespace {

using namespace ipc_test;
using namespace std::chrono_literals;

// Makes one call that should fail and returns the kind of its IpcError; other exceptions pass
// through. A call that succeeds fails the test and returns setupFailed, which no caller here
// expects.
IpcError::Kind failureOf(const IpcClient& client, std::chrono::milliseconds timeout = 5s) {
    try {
        client.call(IpcMethod::reportVersion, {}, timeout);
    } catch (const IpcError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "the call succeeded";
    return IpcError::Kind::setupFailed;
}

TEST(IpcClientTest, AServerOfAnotherUserIsRefusedBeforeAnythingIsSent) {
    testing::TempDir folder;
    IpcListener listener(configurationFor(folder.path(), selfRequirement()),
                         std::make_shared<EchoService>());
    listener.resume();
    // The product's client expects root; this one expects a user the server is not.
    const IpcClient client(folder.path(), "com.brivane.test.service",
                           IpcClientOptions{::geteuid() + 1});
    EXPECT_EQ(failureOf(client), IpcError::Kind::serverNotTrusted);
    // Gives the listener time to read and count anything that was sent, since a zero checked at
    // once could merely be early.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(listener.counters().bytesRead, 0u);
}

TEST(IpcClientTest, FailuresAreToldApart) {
    testing::TempDir folder;
    // No listener exists yet, so there is nothing to connect to.
    EXPECT_EQ(failureOf(IpcClient(folder.path(), "com.brivane.test.service", {::geteuid()})),
              IpcError::Kind::connectFailed);

    // A service that never answers runs into the deadline.
    class Silent : public IpcService {
      public:
        bool exportsMethod(IpcMethod) const override { return true; }
        // Drops the sender unused, so only the client's own deadline ends the call.
        void handle(IpcMethod, IpcBytes, const IpcPeer&, IpcReplySender) override {}
    };
    IpcListener listener(configurationFor(folder.path(), selfRequirement()),
                         std::make_shared<Silent>());
    listener.resume();
    const IpcClient client(folder.path(), "com.brivane.test.service", {::geteuid()});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(failureOf(client, 200ms), IpcError::Kind::timedOut);
    // The bound lies below the 5 s default of failureOf, so it shows that the 200 ms were used,
    // with room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);

    IpcClientOptions small{::geteuid()};
    // The five-byte body below is one over this limit.
    small.maxRequestBytes = 4;
    EXPECT_THROW(IpcClient(folder.path(), "com.brivane.test.service", small)
                     .call(IpcMethod::trashFile, IpcBytes(5, 'x'), 1s),
                 IpcError);
}

TEST(IpcClientTest, AReplyThatIsNotForThisCallIsMalformed) {
    testing::TempDir folder;
    ::chmod(folder.path().c_str(), 0755);
    // A hand-made server that answers under another call id, then with an unknown kind.
    const std::string path = folder / "com.brivane.test.service.sock";
    UniqueFd server(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed and the last byte is not written, so the path stays terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(server.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Listening starts before the thread does, so a client that connects before accept waits in
    // the queue.
    ASSERT_EQ(::listen(server.get(), 4), 0);
    std::thread serving([&] {
        // In each pair, first chooses the call id (0 for a fixed wrong one, 1 for the caller's
        // own) and second is the frame's kind. The first reply thus has a wrong id, the second the
        // right id with kind 9.
        for (const auto& reply : {std::pair<std::uint32_t, std::uint8_t>{0, 2}, {1, 9}}) {
            UniqueFd connection(::accept(server.get(), nullptr, nullptr));
            std::uint8_t header[kIpcFrameHeaderBytes];
            ipcReadExact(connection.get(), header, sizeof header, ipcDeadlineAfter(5s));
            // The call id is in header bytes 4 to 7, highest first: 0, 0, 1, 2 is 258.
            const std::uint32_t callId =
                reply.first == 0
                    ? 12345u
                    : (std::uint32_t{header[4]} << 24 | std::uint32_t{header[5]} << 16 |
                       std::uint32_t{header[6]} << 8 | header[7]);
            const IpcBytes frame = encodeIpcFrame(callId, reply.second, IpcBytes(8, 0));
            ipcWriteAll(connection.get(), frame.data(), frame.size(), ipcDeadlineAfter(5s));
        }
    });
    const IpcClient client(folder.path(), "com.brivane.test.service", {::geteuid()});
    EXPECT_EQ(failureOf(client), IpcError::Kind::malformedReply);
    EXPECT_EQ(failureOf(client), IpcError::Kind::malformedReply);
    // The thread ends only after two accepts, so both calls above must have connected.
    serving.join();
}

TEST(IpcClientTest, ALongRunFolderIsReachedThroughItsDescriptor) {
    testing::TempDir folder;
    // The two names alone take 120 characters, more than the 108 bytes Linux has for a socket
    // path, so the full path cannot be used as the address.
    const std::string deep = folder.mkdir(std::string(60, 'a') + "/" + std::string(60, 'b'));
    IpcListener listener(configurationFor(deep, selfRequirement()),
                         std::make_shared<EchoService>());
    listener.resume();
    const IpcClient client(deep, "com.brivane.test.service", {::geteuid()});
    EXPECT_EQ(client.call(IpcMethod::reportVersion, {}, 5s), IpcReply(std::int64_t{2}));
}

TEST(IpcClientTest, WorkThatStopsAServiceWaitsForNoCallAndKeepsNewOnesOut) {
    testing::TempDir folder;
    // Holds its one reply until the test lets it go.
    class Held : public IpcService {
      public:
        std::promise<void> received;
        std::mutex mutex;
        std::optional<IpcReplySender> sender;
        bool exportsMethod(IpcMethod) const override { return true; }
        // Keeps the first request's sender and signals its arrival; later requests are answered at
        // once. The mutex is shared with the test thread, which sends the held reply.
        void handle(IpcMethod, IpcBytes, const IpcPeer&, IpcReplySender reply) override {
            std::lock_guard lock(mutex);
            if (!sender) {
                sender = reply;
                received.set_value();
            } else {
                reply.send(IpcReply(std::int64_t{2}));
            }
        }
    };
    auto service = std::make_shared<Held>();
    IpcListener listener(configurationFor(folder.path(), selfRequirement()), service);
    listener.resume();
    const IpcClient client(folder.path(), "com.brivane.test.service", {::geteuid()});

    auto held = std::async(std::launch::async,
                           [&] { return client.call(IpcMethod::reportVersion, {}, 20s); });
    // Only once the service has the request is the call sure to be in flight.
    service->received.get_future().wait();
    bool ran = false;
    // Must return at once: the held reply is sent further down by this same thread, so waiting
    // here would last until the call's 20 s ran out.
    EXPECT_FALSE(runWhenNoIpcCallIsInFlight([&] { ran = true; }));
    EXPECT_FALSE(ran);
    {
        std::lock_guard lock(service->mutex);
        service->sender->send(IpcReply(std::int64_t{2}));
    }
    // Waits for the call to end, so that none is in flight when the gate is tried again.
    EXPECT_EQ(held.get(), IpcReply(std::int64_t{2}));

    const auto readBefore = listener.counters().bytesRead;
    EXPECT_TRUE(runWhenNoIpcCallIsInFlight([&] {
        ran = true;
        EXPECT_EQ(failureOf(client), IpcError::Kind::connectFailed);
    }));
    EXPECT_TRUE(ran);
    // The refused call sent nothing that the listener read.
    EXPECT_EQ(listener.counters().bytesRead, readBefore);
    // Open again afterwards.
    EXPECT_EQ(client.call(IpcMethod::reportVersion, {}, 5s), IpcReply(std::int64_t{2}));
}

}  // namespace
}  // namespace brivane::platform
