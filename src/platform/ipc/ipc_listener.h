// A listener of the local XPC stand-in: one Unix-domain socket for one service name in
// a checked run folder. Every accepted peer is checked against the client requirement
// before a single byte is read from it; a refused peer is disconnected. Admitted
// connections each get a thread of their own, which reads request frames in order and
// hands them to the exported service; replies may come back from any thread, in any
// order. Connections are capped in total and per peer uid; one that idles past the read
// time-out is closed. A client over its own share takes the place of its own longest
// idle connection. When the listener is full, a client of a user that holds no
// connection always gets in: the user holding the most loses its oldest, busy or not,
// so no group of users can lock another out.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ipc/ipc_types.h"
#include "platform/ipc/peer_requirement.h"

namespace brivane::platform {

// Answers one request. Copies refer to the same reply; the first send counts and later
// ones are ignored. Dropping every copy without sending frees the request's slot; the
// client then waits until its own deadline.
class IpcReplySender {
  public:
    struct State;
    explicit IpcReplySender(std::shared_ptr<State> state) : state_(std::move(state)) {}

    // Safe from any thread, also after the connection or the listener has gone.
    void send(IpcReply reply) const;

  private:
    std::shared_ptr<State> state_;
};

// The admitted client of a connection, as the kernel named it.
struct IpcPeer {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};

// The object a listener exports on every connection it accepts.
class IpcService {
  public:
    virtual ~IpcService() = default;
    virtual bool exportsMethod(IpcMethod method) const = 0;
    // Called on the connection's own thread, one request after the other. Sends the
    // reply before returning or later from elsewhere.
    virtual void handle(IpcMethod method, IpcBytes payload, const IpcPeer& peer,
                        IpcReplySender reply) = 0;
};

struct IpcListenerConfiguration {
    std::string runDirectory;
    std::string serviceName;
    // No value admits nobody.
    std::optional<PeerRequirement> requirement;
    IpcLimits limits;
    // Root in the product; a test passes its own user id for its own folder.
    uid_t runDirectoryOwner = 0;
};

struct IpcListenerCounters {
    std::size_t admitted = 0;
    std::size_t refused = 0;
    std::size_t overLimit = 0;  // turned away: the listener, or the user's share, was full
    std::size_t evicted = 0;    // connections closed to make room for a new one
    std::size_t bytesRead = 0;  // from every connection together
    std::size_t framesRead = 0;
};

class IpcListener {
  public:
    IpcListener(IpcListenerConfiguration configuration, std::shared_ptr<IpcService> service);
    ~IpcListener();
    IpcListener(const IpcListener&) = delete;
    IpcListener& operator=(const IpcListener&) = delete;

    // Checks the run folder, replaces a stale socket file and starts accepting. Throws
    // IpcError (setupFailed) and then holds no socket.
    void resume();
    // Stops accepting, disconnects every client and removes the socket file.
    void invalidate();

    const IpcListenerConfiguration& configuration() const;
    std::string socketPath() const;
    IpcListenerCounters counters() const;

    struct Impl;

  private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace brivane::platform
