/*
 * Spawns the helper with a merged environment and follows it by polling. running() is the centre:
 * it reaps the child without blocking and records the exit in `exited_` and `status_`, which
 * waitForExit and the destructor then rely on. waitUntilServing tries the sockets and uses
 * running() to stop early when the helper has ended.
 */
#include "support/helper_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "platform/core/unique_fd.h"

extern char** environ;

namespace brivane::testing {

namespace {

using namespace std::chrono_literals;

bool connects(const std::string& path) {
    platform::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zeroed address and the size less one keep the path terminated; a longer path is cut.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return fd &&
           ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

}  // namespace

HelperProcess::HelperProcess(const std::string& executable,
                             const std::vector<std::string>& arguments,
                             const std::map<std::string, std::optional<std::string>>& environment,
                             const std::string& standardError) {
    // A map gives each name one value: entries of the test's own environment go in first, then the
    // caller's replace or erase them. A present but empty value still sets the variable, as
    // "NAME=".
    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        if (equals != std::string::npos)
            merged[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : environment) {
        if (value)
            merged[name] = *value;
        else
            merged.erase(name);
    }
    std::vector<std::string> envText;
    for (const auto& [name, value] : merged)
        envText.push_back(name + "=" + value);
    // Pointers are taken after `envText` has stopped growing, as a reallocation would leave them
    // dangling; `argv` below follows the same rule.
    std::vector<char*> envp;
    for (auto& text : envText)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    std::vector<std::string> argText = {executable};
    argText.insert(argText.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : argText)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, standardError.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // No PATH search is made, so `executable` must be a path. The -1 on failure makes the other
    // methods treat the helper as not running.
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
}

HelperProcess::~HelperProcess() {
    // Once reaped, the id may belong to another process, and kill with -1 would signal every
    // process it may reach; hence both conditions.
    if (pid_ > 0 && !exited_) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

bool HelperProcess::running() {
    // waitpid with -1 would reap any child of the test, and a status can be collected once only,
    // so it is kept.
    if (pid_ <= 0 || exited_)
        return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        status_ = status;
        return false;
    }
    return true;
}

int HelperProcess::waitForExit(std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // running() is asked first, so even a limit of zero checks once and records an exit that has
    // already happened.
    while (running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    if (!exited_ || !WIFEXITED(status_))
        return -1;
    return WEXITSTATUS(status_);
}

bool HelperProcess::waitUntilServing(const std::vector<std::string>& socketPaths) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
        bool all = true;
        // After the first refusal the remaining sockets are not tried in this round; every round
        // starts again from the first. An empty list succeeds at once.
        for (const auto& path : socketPaths)
            all = all && connects(path);
        if (all)
            return true;
        if (!running())
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

}  // namespace brivane::testing
