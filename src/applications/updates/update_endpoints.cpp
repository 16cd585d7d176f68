/*
 * Builds the addresses the update sources query and keeps one process-wide set of them behind a
 * mutex. Each address accessor passes its base and fixed path through one https check, so a bad
 * base yields no address instead of a request.
 */
#include "applications/updates/update_endpoints.h"

#include <mutex>

namespace brivane {
namespace {

std::mutex& settingsLock() {
    static std::mutex lock;
    return lock;
}

// The reference is unguarded: hold settingsLock() for as long as it is used.
UpdateEndpoints& settings() {
    static UpdateEndpoints value;
    return value;
}

}  // namespace

std::optional<platform::WebURL> UpdateEndpoints::endpoint(const std::string& base,
                                                          const std::string& path) {
    auto url = platform::WebURL::parse(base);
    if (!url || !url->isHTTPS())
        return std::nullopt;
    return url->appendingPath(path);
}

std::optional<platform::WebURL> UpdateEndpoints::appStoreLookupURL() const {
    return endpoint(appStoreLookupBase, "/lookup");
}

std::optional<platform::WebURL> UpdateEndpoints::codeHostAPIURL() const {
    return endpoint(codeHostAPIBase, "");
}

std::optional<platform::WebURL> UpdateEndpoints::chromeReleaseDashboardURL() const {
    return endpoint(chromeReleaseDashboardBase, "/fetch_releases");
}

std::optional<platform::WebURL> UpdateEndpoints::firefoxProductDetailsURL() const {
    return endpoint(firefoxProductDetailsBase, "/1.0/firefox_versions.json");
}

std::optional<platform::WebURL> UpdateEndpoints::zoomLatestPackageURL() const {
    return endpoint(zoomDownloadBase, "/client/latest/Zoom.pkg");
}

// Returns a copy made under the lock, so a later setCurrent() does not change endpoints a caller
// already took.
UpdateEndpoints UpdateEndpoints::current() {
    std::lock_guard guard(settingsLock());
    return settings();
}

void UpdateEndpoints::setCurrent(UpdateEndpoints endpoints) {
    std::lock_guard guard(settingsLock());
    settings() = std::move(endpoints);
}

}  // namespace brivane
