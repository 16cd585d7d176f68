#include "platform/process/workspace.h"

#include <mutex>
#include <utility>
#include <vector>

#include "platform/core/locations.h"
#include "platform/process/process_runner.h"

extern char** environ;

namespace brivane::platform {

namespace {

constexpr std::chrono::seconds kOpenTimeout{10};

struct OpenerSlot {
    std::mutex mutex;
    std::function<bool(const std::string&)> opener;  // empty: the desktop's own
};

OpenerSlot& slot() {
    static auto* s = new OpenerSlot();
    return *s;
}

// xdg-open reaches the desktop session through the user's own environment (display,
// session bus, desktop name), so the child gets this process's environment.
std::vector<std::string> currentEnvironment() {
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        entries.emplace_back(*entry);
    return entries;
}

bool openWithDesktop(const std::string& url) {
    ProcessRequest request;
    request.executable = systemPath("/usr/bin/xdg-open");
    request.arguments = {url};
    request.environment = currentEnvironment();
    request.timeout = kOpenTimeout;
    request.captureStandardOutput = false;
    request.captureStandardError = false;
    // What xdg-open starts is meant to outlive it.
    request.endLeftovers = false;
    return defaultProcessRunner().run(request).exitedWith(0);
}

}  // namespace

bool openURL(const std::string& url) {
    // A leading "-" would be read as an option of the opener.
    if (url.empty() || url.front() == '-')
        return false;
    std::function<bool(const std::string&)> opener;
    {
        std::lock_guard lock(slot().mutex);
        opener = slot().opener;
    }
    return opener ? opener(url) : openWithDesktop(url);
}

ScopedURLOpener::ScopedURLOpener(std::function<bool(const std::string&)> opener) {
    std::lock_guard lock(slot().mutex);
    previous_ = std::exchange(slot().opener, std::move(opener));
}

ScopedURLOpener::~ScopedURLOpener() {
    std::lock_guard lock(slot().mutex);
    slot().opener = std::move(previous_);
}

}  // namespace brivane::platform
