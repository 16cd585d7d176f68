// A client of the helper for the tests that need one running as another user: started
// through setpriv, it sends one request read from standard input and writes the reply
// to standard output, headed by one line that says what kind of reply it was.
//   brivane_test_peer_client <run folder> <service name> <method code>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>
#include <variant>

#include "platform/ipc/ipc_client.h"

int main(int argc, char** argv) {
    using namespace brivane::platform;
    if (argc != 4)
        return 2;
    const std::string request((std::istreambuf_iterator<char>(std::cin)),
                              std::istreambuf_iterator<char>());
    const auto method = static_cast<IpcMethod>(std::atoi(argv[3]));
    try {
        const IpcReply reply =
            IpcClient(argv[1], argv[2])
                .call(method, IpcBytes(request.begin(), request.end()), std::chrono::seconds(20));
        if (const auto* data = std::get_if<IpcBytes>(&reply)) {
            std::cout << "data\n" << std::string(data->begin(), data->end());
        } else if (const auto* error = std::get_if<IpcRemoteError>(&reply)) {
            std::cout << "error " << error->code << " " << error->domain << "\n"
                      << error->description;
        } else if (const auto* integer = std::get_if<std::int64_t>(&reply)) {
            std::cout << "integer " << *integer << "\n";
        } else {
            std::cout << "empty\n";
        }
    } catch (const IpcError& error) {
        std::cout << "ipc-error\n" << error.description();
        return 1;
    }
    return 0;
}
