/*
 * Performs one request and reply over a Unix stream socket per call, and counts the calls in
 * flight for the whole process. A call registers with the shared gate, connects, checks the
 * server's user, writes one frame, then reads a fixed header and a body of the size it announces.
 * Failures leave as an IpcError, with failIo turning transfer results into one. The gate ties the
 * calls to runWhenNoIpcCallIsInFlight: either calls are running or the exclusive work is, never
 * both.
 */
#include "platform/ipc/ipc_client.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/core/errno_text.h"
#include "platform/core/random.h"
#include "platform/ipc/ipc_frame.h"
#include "platform/ipc/ipc_socket.h"
#include "platform/ipc/peer_verifier.h"

namespace brivane::platform {

namespace {

using Kind = IpcError::Kind;

// A full listen queue makes a non-blocking connect fail with EAGAIN; try again shortly.
constexpr std::chrono::milliseconds kConnectRetry{10};

// Puts the first random byte highest, so 1, 2, 3, 4 gives 0x01020304. Each byte is widened before
// its shift, because a plain int could overflow in the shift by 24.
std::uint32_t newCallId() {
    const auto bytes = secureRandomBytes(4);
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

// The default case reads errno, so call this straight after the failed transfer, before anything
// else can overwrite it.
[[noreturn]] void failIo(IpcIoResult result, const std::string& service, const char* doing) {
    switch (result) {
        case IpcIoResult::timedOut:
            throw IpcError(Kind::timedOut, "Timed out " + std::string(doing) + " " + service + ".");
        case IpcIoResult::closed:
            throw IpcError(Kind::connectionClosed,
                           "The connection to " + service + " was closed before a reply arrived.");
        default:
            throw IpcError(Kind::connectionClosed, "The connection to " + service +
                                                       " failed while " + doing + ": " +
                                                       errnoText(errno) + ".");
    }
}

// The calls in flight, and whether runWhenNoIpcCallIsInFlight holds new ones back.
struct CallGate {
    // Guards both fields below, so testing one and changing the other is a single step.
    std::mutex mutex;
    int inFlight = 0;
    bool closed = false;
};

// The gate is allocated once and never destroyed, so a call still running while the process exits
// never meets a dead mutex.
CallGate& callGate() {
    static auto* gate = new CallGate();
    return *gate;
}

class CallInFlight {
  public:
    // When this throws, the count is untouched and the destructor does not run, so increments and
    // decrements stay paired.
    explicit CallInFlight(const std::string& service) {
        CallGate& gate = callGate();
        std::lock_guard lock(gate.mutex);
        if (gate.closed)
            throw IpcError(Kind::connectFailed, service + " is being stopped.");
        ++gate.inFlight;
    }
    ~CallInFlight() {
        CallGate& gate = callGate();
        std::lock_guard lock(gate.mutex);
        --gate.inFlight;
    }
    CallInFlight(const CallInFlight&) = delete;
    CallInFlight& operator=(const CallInFlight&) = delete;
};

}  // namespace

// A second caller arriving while work runs also gets false, since the gate is already closed.
bool runWhenNoIpcCallIsInFlight(const std::function<void()>& work) {
    CallGate& gate = callGate();
    {
        std::lock_guard lock(gate.mutex);
        if (gate.inFlight > 0 || gate.closed)
            return false;
        gate.closed = true;
    }
    // Reopens the gate on every way out. Without it, an exception from work would leave all later
    // calls failing.
    struct Reopen {
        CallGate& gate;
        ~Reopen() {
            std::lock_guard lock(gate.mutex);
            gate.closed = false;
        }
    } reopen{gate};
    // The mutex is not held here, so a new call fails at once instead of blocking. That includes a
    // call made by work itself.
    work();
    return true;
}

IpcClient::IpcClient(std::string runDirectory, std::string serviceName, IpcClientOptions options)
    : runDirectory_(std::move(runDirectory)),
      serviceName_(std::move(serviceName)),
      options_(options) {}

IpcReply IpcClient::call(IpcMethod method, const IpcBytes& payload,
                         std::chrono::milliseconds timeout) const {
    // Declared first and therefore destroyed last: the count drops only after the socket is
    // closed.
    const CallInFlight inFlight(serviceName_);
    // One deadline spans connecting, sending and both reads, so time lost in one step is gone for
    // the next.
    const IpcDeadline deadline = ipcDeadlineAfter(timeout);
    if (payload.size() > options_.maxRequestBytes) {
        throw IpcError(Kind::requestTooLarge,
                       "The request to " + serviceName_ + " exceeds the size limit.");
    }
    const std::string name = ipcSocketFileName(serviceName_);

    UniqueFd directory;
    std::string path = runDirectory_ + "/" + name;
    sockaddr_un address{};
    // The terminating zero needs a place too: with the 108 bytes Linux gives sun_path, 107
    // characters fit and 108 take the other route. The descriptor must stay open until connect is
    // done, which is why it is declared outside this block.
    if (path.size() >= sizeof address.sun_path) {
        // A long folder name is reached through an open descriptor of the folder.
        directory.reset(::open(runDirectory_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!directory) {
            throw IpcError(Kind::connectFailed,
                           "Cannot open " + runDirectory_ + ": " + errnoText(errno) + ".");
        }
        path = ipcPathBelowDescriptor(directory.get(), name);
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket)
        throw IpcError(Kind::connectFailed, "Cannot create a socket: " + errnoText(errno) + ".");
    for (;;) {
        if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
            0) {
            break;
        }
        if (errno == EINTR)
            continue;
        // Sleeps only if the wake-up still falls before the deadline. With 8 ms left, a 10 ms
        // pause is skipped and the call times out now.
        if (errno == EAGAIN && std::chrono::steady_clock::now() + kConnectRetry < deadline) {
            std::this_thread::sleep_for(kConnectRetry);
            continue;
        }
        if (errno == EAGAIN)
            throw IpcError(Kind::timedOut, "Timed out connecting to " + serviceName_ + ".");
        throw IpcError(Kind::connectFailed,
                       "Cannot connect to " + serviceName_ + ": " + errnoText(errno) + ".");
    }

    // This must stay ahead of the first write, and missing credentials count as a wrong user.
    const auto server = peerCredentials(socket.get());
    if (!server || server->uid != options_.expectedServerUid) {
        throw IpcError(Kind::serverNotTrusted,
                       "The server of " + serviceName_ + " does not run as user " +
                           std::to_string(options_.expectedServerUid) + ".");
    }

    const std::uint32_t callId = newCallId();
    const IpcBytes request = encodeIpcRequestFrame(callId, method, payload);
    if (const auto sent = ipcWriteAll(socket.get(), request.data(), request.size(), deadline);
        sent != IpcIoResult::ok) {
        failIo(sent, serviceName_, "sending to");
    }

    std::uint8_t header[kIpcFrameHeaderBytes];
    if (const auto got = ipcReadExact(socket.get(), header, sizeof header, deadline);
        got != IpcIoResult::ok) {
        failIo(got, serviceName_, "waiting for");
    }
    // The size limit is applied here, before the body buffer is allocated from a number the server
    // chose.
    const auto frame = decodeIpcFrameHeader(header, options_.maxReplyBytes);
    if (!frame || frame->callId != callId) {
        throw IpcError(Kind::malformedReply, "The reply of " + serviceName_ + " is malformed.");
    }
    IpcBytes body(frame->payloadBytes);
    if (const auto got = ipcReadExact(socket.get(), body.data(), body.size(), deadline);
        got != IpcIoResult::ok) {
        failIo(got, serviceName_, "waiting for");
    }
    auto reply = decodeIpcReplyBody(frame->code, body);
    if (!reply)
        throw IpcError(Kind::malformedReply, "The reply of " + serviceName_ + " is malformed.");
    return std::move(*reply);
}

}  // namespace brivane::platform
