// Helpers the IPC tests share: a requirement naming this test program, a raw client
// socket, and a service that echoes what it gets.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "platform/core/digest.h"
#include "platform/ipc/ipc_frame.h"
#include "platform/ipc/ipc_listener.h"
#include "platform/ipc/ipc_socket.h"
#include "platform/ipc/peer_requirement.h"

namespace brivane::platform::ipc_test {

inline std::string selfExecutable() {
    char buffer[4096];
    const ssize_t size = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return size > 0 ? std::string(buffer, static_cast<std::size_t>(size)) : std::string();
}

inline PeerRequirement selfRequirement() {
    static const std::string digest = toHex(*sha256OfFile("/proc/self/exe").digest);
    return PeerRequirement{selfExecutable(), digest, std::nullopt};
}

inline UniqueFd rawConnect(const std::string& path) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return UniqueFd();
    return fd;
}

// Sends `bytes` and reports what the server did with them: "reset" when it closed the
// connection with them unread (or before they could be sent), "eof" when it closed
// after reading, "data" when it answered.
inline std::string sendAndObserve(int fd, const IpcBytes& bytes) {
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0)
        return errno == EPIPE || errno == ECONNRESET ? "reset" : "send-error";
    std::uint8_t byte = 0;
    const ssize_t got = ::recv(fd, &byte, 1, 0);
    if (got > 0)
        return "data";
    if (got == 0)
        return "eof";
    return errno == ECONNRESET ? "reset" : "recv-error";
}

// Echoes every request's payload as data; reportVersion answers 2.
class EchoService : public IpcService {
  public:
    std::function<bool(IpcMethod)> exports = [](IpcMethod) { return true; };
    std::atomic<int> handled{0};

    bool exportsMethod(IpcMethod method) const override { return exports(method); }
    void handle(IpcMethod method, IpcBytes payload, const IpcPeer&, IpcReplySender reply) override {
        ++handled;
        if (method == IpcMethod::reportVersion)
            reply.send(std::int64_t{2});
        else
            reply.send(std::move(payload));
    }
};

inline IpcListenerConfiguration configurationFor(const std::string& folder,
                                                 std::optional<PeerRequirement> requirement) {
    IpcListenerConfiguration configuration;
    configuration.runDirectory = folder;
    configuration.serviceName = "com.brivane.test.service";
    configuration.requirement = std::move(requirement);
    configuration.runDirectoryOwner = ::geteuid();
    return configuration;
}

}  // namespace brivane::platform::ipc_test
