// A client for the helper's process tests to run as other users: asks one service for
// its version and says what happened.
//   brivane-ipc-probe <run folder> <service name> <server uid>
// Prints "answered" and exits 0, or prints the error and exits 1; 2 for a bad call.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ipc/ipc_client.h"

int main(int argc, char** argv) {
    using namespace brivane::platform;
    if (argc != 4)
        return 2;
    const IpcClient client(
        argv[1], argv[2], IpcClientOptions{static_cast<uid_t>(std::strtoul(argv[3], nullptr, 10))});
    try {
        const IpcReply reply = client.call(IpcMethod::reportVersion, {}, std::chrono::seconds(20));
        if (reply != IpcReply(std::int64_t{2})) {
            std::puts("unexpected reply");
            return 1;
        }
        std::puts("answered");
        return 0;
    } catch (const IpcError& error) {
        std::puts(error.description().c_str());
        return 1;
    }
}
