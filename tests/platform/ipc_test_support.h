// Helpers the IPC tests share: a requirement naming this user and test program, a raw client
// socket, and a service that echoes what it gets.
#pragma once

#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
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

// This user, running this test program.
inline PeerRequirement selfRequirement() {
    static const std::string digest = toHex(*sha256OfFile("/proc/self/exe").digest);
    return PeerRequirement{
        {::geteuid()}, std::nullopt, PeerRequirement::Executable{selfExecutable(), digest}};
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

// One byte and room for one descriptor passed along with it.
struct DescriptorMessage {
    char byte = 0;
    iovec data{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};

    DescriptorMessage() {
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
    }
    DescriptorMessage(const DescriptorMessage&) = delete;
    DescriptorMessage& operator=(const DescriptorMessage&) = delete;
};

// A connection made by a short-lived child running as `uid` and `gid` (root only): the
// kernel records the peer's credentials at connect, so the socket handed back carries
// them. The child makes raw system calls only, as a child of a threaded process must.
inline UniqueFd connectAsUser(const std::string& path, uid_t uid, gid_t gid) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return UniqueFd();
    UniqueFd parentEnd(pair[0]);
    UniqueFd childEnd(pair[1]);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const pid_t pid = ::fork();
    if (pid < 0)
        return UniqueFd();
    if (pid == 0) {
        const long fd = ::syscall(SYS_socket, AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::syscall(SYS_setgroups, 0, nullptr) != 0 ||
            ::syscall(SYS_setresgid, gid, gid, gid) != 0 ||
            ::syscall(SYS_setresuid, uid, uid, uid) != 0 ||
            ::syscall(SYS_connect, fd, &address, sizeof address) != 0) {
            ::syscall(SYS_exit_group, 1);
        }
        const int passed = static_cast<int>(fd);
        DescriptorMessage out;
        cmsghdr* header = CMSG_FIRSTHDR(&out.message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &passed, sizeof passed);
        ::syscall(SYS_sendmsg, pair[1], &out.message, 0);
        ::syscall(SYS_exit_group, 0);
    }
    childEnd.reset();
    DescriptorMessage in;
    const ssize_t got = ::recvmsg(parentEnd.get(), &in.message, MSG_CMSG_CLOEXEC);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const cmsghdr* header = CMSG_FIRSTHDR(&in.message);
    if (got != 1 || header == nullptr || header->cmsg_type != SCM_RIGHTS)
        return UniqueFd();
    int fd = -1;
    std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
    return UniqueFd(fd);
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
