// Where the update sources ask: the store's lookup, the code host's API and the vendors'
// endpoints. Each is a base address (scheme, host, port) setting; the paths after it are
// fixed. The process-wide values start as the public services and a test points them at
// a loopback server, trusting its certificate through `caFile`.
#pragma once

#include <optional>
#include <string>

#include "platform/net/web_url.h"

namespace brivane {

struct UpdateEndpoints {
    std::string appStoreLookupBase = "https://itunes.apple.com";
    std::string codeHostAPIBase = "https://api.github.com";
    std::string chromeReleaseDashboardBase = "https://chromiumdash.appspot.com";
    std::string firefoxProductDetailsBase = "https://product-details.mozilla.org";
    std::string zoomDownloadBase = "https://zoom.us";
    std::string chromeReleaseNotes = "https://chromereleases.googleblog.com/";
    std::string firefoxReleaseNotes = "https://www.mozilla.org/en-US/firefox/notes/";
    std::string zoomReleaseNotes =
        "https://support.zoom.com/hc/en/article?id=zm_kb&sysparm_article=KB0061222";
    // PEM certificates trusted in place of the system's; none in the product.
    std::optional<std::string> caFile;

    // The base with its fixed path: "/lookup", "/fetch_releases", ...; none when the base
    // is not an https address.
    static std::optional<platform::WebURL> endpoint(const std::string& base,
                                                    const std::string& path);

    std::optional<platform::WebURL> appStoreLookupURL() const;
    std::optional<platform::WebURL> codeHostAPIURL() const;
    std::optional<platform::WebURL> chromeReleaseDashboardURL() const;
    std::optional<platform::WebURL> firefoxProductDetailsURL() const;
    std::optional<platform::WebURL> zoomLatestPackageURL() const;

    friend bool operator==(const UpdateEndpoints&, const UpdateEndpoints&) = default;

    // The process-wide settings.
    static UpdateEndpoints current();
    static void setCurrent(UpdateEndpoints endpoints);
};

}  // namespace brivane
