// A service core over a scripted executor in a temporary system root and home, with
// an account database of its own that gives the peer a home under that root, and
// helpers to lay out launchd folders and send requests through the wire format.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "helper/model/performance_privileged_operation_policy.h"
#include "helper/model/performance_privileged_operation_xpc.h"
#include "helper/service/performance_privileged_operation_service_core.h"
#include "support/temp_dir.h"
#include "support/test_accounts.h"

namespace brivane::testing {

inline std::string plistWithLabel(const std::string& label) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<plist version=\"1.0\"><dict><key>Label</key><string>" +
           label + "</string><key>Program</key><string>/usr/bin/true</string></dict></plist>\n";
}

inline const std::string kPlistWithoutLabel =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<plist version=\"1.0\"><dict><key>Program</key><string>/usr/bin/true</string></dict>"
    "</plist>\n";

struct ExecutorCall {
    std::string path;
    std::vector<std::string> arguments;
    bool operator==(const ExecutorCall&) const = default;
};

// A request for `operation` with the command line the policy gives it: no administrator
// authorization asked, no audit record named.
inline PerformanceCommandRequest canonical(PerformancePrivilegedOperation operation) {
    return PerformancePrivilegedOperationPolicy::canonicalRequest(std::move(operation));
}

class ServiceCoreFixture {
  public:
    // Another user, for when this process runs as root and so cannot be anyone else.
    static constexpr std::uint32_t kOtherUser = 4242;

    ScopedSystemRoot root;
    // The helper's own home (root's, in the product).
    ScopedHome home;
    // The peer: its uid, and whether the account database puts it in the administrators'
    // group. Its account's home is userHome().
    std::uint32_t peer = static_cast<std::uint32_t>(::geteuid());
    bool administrator = true;

    ServiceCoreFixture() { folder("/home/peer"); }

    // The peer's own home folder, under the system root.
    std::string userHome() const { return root.path() + "/home/peer"; }
    std::string inUserHome(std::string_view relative) const {
        return userHome() + "/" + std::string(relative);
    }

    // Makes the peer someone who is no administrator, keeping its home: this process's
    // own user when that is not root, else another uid the home is given to. False when
    // that cannot be done.
    bool becomeNonAdministrator() {
        administrator = false;
        if (::geteuid() != 0)
            return true;
        peer = kOtherUser;
        return ::chown(userHome().c_str(), kOtherUser, kOtherUser) == 0;
    }

    // What the fake executor answers; it may also act on the files.
    std::function<PerformanceCommandResult(const ExecutorCall&)> script = [](const ExecutorCall&) {
        return PerformanceCommandResult{0, "", "", std::nullopt};
    };
    // Runs in place of the settle wait.
    std::function<void()> duringSettle;
    PerformanceHelperBundle bundle;
    PrivilegedDisabledItemRecordLimits recordLimits;

    std::vector<ExecutorCall> calls() const {
        std::lock_guard guard(lock_);
        return calls_;
    }
    std::vector<std::chrono::milliseconds> sleeps() const {
        std::lock_guard guard(lock_);
        return sleeps_;
    }

    PerformancePrivilegedOperationServiceCore core() {
        PerformancePrivilegedOperationServiceCore::Configuration configuration;
        configuration.commandExecutor = [this](const std::string& path,
                                               const std::vector<std::string>& arguments) {
            ExecutorCall call{path, arguments};
            {
                std::lock_guard guard(lock_);
                calls_.push_back(call);
            }
            return script(call);
        };
        configuration.sleep = [this](std::chrono::milliseconds interval) {
            {
                std::lock_guard guard(lock_);
                sleeps_.push_back(interval);
            }
            if (duringSettle)
                duringSettle();
        };
        configuration.bundle = bundle;
        configuration.disabledItemRecordLimits = recordLimits;
        TestAccounts accounts;
        accounts.addUser("peer", peer, static_cast<gid_t>(peer), userHome());
        accounts.addGroup(
            "sudo", 27,
            administrator ? std::vector<std::string>{"peer"} : std::vector<std::string>{});
        configuration.authority.accounts = accounts.database();
        return PerformancePrivilegedOperationServiceCore(std::move(configuration));
    }

    // An absolute system location under the test's root.
    std::string at(std::string_view absolutePath) const {
        return root.path() + std::string(absolutePath);
    }

    // Folders made mode 0755 one by one, so a loose umask cannot make them look writable
    // by others.
    std::string folder(std::string_view absolutePath) const {
        std::string path = root.path();
        std::string_view rest = absolutePath;
        while (!rest.empty()) {
            rest.remove_prefix(1);
            const std::size_t slash = rest.find('/');
            path += "/" + std::string(rest.substr(0, slash));
            ::mkdir(path.c_str(), 0755);
            ::chmod(path.c_str(), 0755);
            rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
        }
        return path;
    }

    std::string file(std::string_view absolutePath, std::string_view contents) const {
        const std::string_view parent = absolutePath.substr(0, absolutePath.rfind('/'));
        folder(parent);
        const std::string path = root.dir().write(absolutePath.substr(1), contents);
        ::chmod(path.c_str(), 0644);
        return path;
    }

    PerformancePrivilegedResponse send(const PerformanceCommandRequest& request) {
        return sendBytes(PerformancePrivilegedOperationXPC::encode(request));
    }
    PerformancePrivilegedResponse sendBytes(const std::string& bytes) {
        return PerformancePrivilegedOperationXPC::decodeResponse(core().handle(bytes, peer));
    }

  private:
    mutable std::mutex lock_;
    std::vector<ExecutorCall> calls_;
    std::vector<std::chrono::milliseconds> sleeps_;
};

inline bool existsAt(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

}  // namespace brivane::testing
