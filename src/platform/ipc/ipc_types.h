// The vocabulary of the local stand-in for the platform's XPC Mach services: one
// Unix-domain stream socket per service name in a root-owned run folder, one request
// frame per call and one reply frame per request.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/core/error.h"

namespace brivane::platform {

using IpcBytes = std::vector<std::uint8_t>;

// The exported methods, one code per frame. A listener serves only the methods of its
// own service and closes a connection that asks for any other.
enum class IpcMethod : std::uint8_t {
    executePrivilegedOperation = 1,  // performance service
    trashFile = 11,                  // apps service
    inspectDirectory = 12,           // apps service
    reportVersion = 13,              // apps service
};

bool isIpcMethodCode(std::uint8_t code);

// The error half of a reply: what the platform would hand over as an error object.
struct IpcRemoteError {
    std::string domain;
    std::int64_t code = 0;
    std::string description;

    bool operator==(const IpcRemoteError&) const = default;
};

// What one reply carries, by kind: bytes (possibly none), an error, one signed 64-bit
// integer, or nothing at all. The variant's index is the kind code on the wire.
using IpcReply = std::variant<IpcBytes, IpcRemoteError, std::int64_t, std::monostate>;

enum class IpcReplyKind : std::uint8_t { data = 0, error = 1, integer = 2, empty = 3 };

struct IpcLimits {
    std::size_t maxRequestBytes = 1024 * 1024;    // payload of one request frame
    std::size_t maxReplyBytes = 8 * 1024 * 1024;  // payload of one reply frame
    std::size_t maxConnections = 16;              // per listener
    // Per listener and peer uid, so one user cannot take every connection.
    std::size_t maxConnectionsPerUser = 8;
    std::size_t maxPendingRepliesPerConnection = 16;
    // Time to receive one whole frame once it has begun, and the longest a connection
    // may sit idle with no reply outstanding.
    std::chrono::milliseconds readTimeout{10'000};
    // A new client over its user's share takes the place of that user's connection
    // that has been idle (no frame begun, no reply outstanding) for at least this long.
    std::chrono::milliseconds idleEvictionAge{200};
    // Time a reply may wait for the client to make room for it.
    std::chrono::milliseconds writeTimeout{10'000};
};

// The product's run folder ("/run/brivane" under the system root).
std::string defaultIpcRunDirectory();

// The socket's file name for a service: "<service name>.sock". Throws IpcError for a
// name that could leave the run folder (empty, ".", "..", or holding "/" or NUL).
std::string ipcSocketFileName(std::string_view serviceName);

// A failure of the transport: connecting, trusting the server, sending, receiving or
// reading a reply.
class IpcError : public Error {
  public:
    enum class Kind {
        setupFailed,       // a listener could not open its socket
        connectFailed,     // no server, or it refused the connection
        serverNotTrusted,  // the server does not run as the expected user
        requestTooLarge,
        timedOut,
        connectionClosed,  // closed before the reply arrived
        malformedReply,
    };

    IpcError(Kind kind, const std::string& description) : Error(description), kind_(kind) {}
    Kind kind() const { return kind_; }

  private:
    Kind kind_;
};

}  // namespace brivane::platform
