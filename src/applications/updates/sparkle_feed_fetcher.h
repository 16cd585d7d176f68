// Reads one appcast feed: downloads it with a hard deadline and keeps its newest stable
// release. The parser delegate hears the XML events of one document.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "applications/updates/value_hash.h"
#include "platform/core/clock.h"
#include "platform/net/http_transport.h"
#include "platform/xml/xml_sax_parser.h"

namespace brivane {

struct UpdateEndpoints;

// The system a feed's items must be for: the name an enclosure's "sparkle:os" gives it
// and the version its "sparkle:minimumSystemVersion" is compared with. An item that names
// no system is for the one its reader runs on.
struct AppcastSystem {
    std::string os;
    std::string version;
    friend bool operator==(const AppcastSystem&, const AppcastSystem&) = default;

    // The system of the application bundles whose feeds the update check reads.
    static AppcastSystem applicationBundles();
    // The system this program runs on, for its own feed.
    static AppcastSystem running();
};

struct SparkleLatestRelease {
    // The item's short version, else its build; never empty.
    std::string shortVersionString;
    std::optional<std::string> buildVersion;
    std::optional<platform::WallTime> releasedAt;
    std::optional<std::int64_t> updateSizeBytes;
    // The item's release notes link; never its download.
    std::optional<platform::WebURL> releaseNotesURL;
    std::optional<std::string> releaseNotesText;
    friend bool operator==(const SparkleLatestRelease&, const SparkleLatestRelease&) = default;
};

class SparkleAppcastParserDelegate final : public platform::XmlSaxHandler {
  public:
    struct ItemInProgress {
        std::optional<std::string> shortVersion;
        std::optional<std::string> build;
        std::optional<std::string> pubDateRaw;
        std::optional<std::int64_t> enclosureLength;
        std::optional<platform::WebURL> releaseNotesURL;
        std::optional<std::string> releaseNotesText;
        std::optional<std::string> channel;  // lower case
        std::optional<std::string> os;       // lower case, from the update's enclosure
        std::optional<std::string> minimumSystemVersion;
    };

    explicit SparkleAppcastParserDelegate(
        AppcastSystem system = AppcastSystem::applicationBundles())
        : system_(std::move(system)) {}

    // Carried; non-stable channels are always left out.
    bool includeBetaChannels = false;

    void startElement(std::string_view name, const platform::XmlAttributes& attributes) override;
    void characters(std::string_view text) override;
    void cdataBlock(std::string_view bytes) override;
    void endElement(std::string_view name) override;

    const std::optional<SparkleLatestRelease>& latest() const { return latest_; }
    // Items that named a version, kept or left out.
    int versionedItems() const { return versionedItems_; }

    // "EEE, dd MMM yyyy HH:mm:ss Z" in English, the offset from the text.
    static std::optional<platform::WallTime> parsePubDate(const std::optional<std::string>& text);

  private:
    void commitItem();

    AppcastSystem system_;
    // Inside "sparkle:deltas": its enclosures are patches from older builds, not the update.
    int deltasDepth_ = 0;
    std::optional<ItemInProgress> currentItem_;
    std::string currentText_;
    std::optional<SparkleLatestRelease> latest_;
    int versionedItems_ = 0;
};

// The newest stable release for `system` in a feed document; what was read before a parse
// error counts. Items of another system, whose minimum system version is above the
// system's, of a channel other than the stable one or whose version is a pre-release are
// left out before the newest is chosen; the newest is the highest build ("sparkle:version"),
// by short version where an item has no build.
std::optional<SparkleLatestRelease> parseAppcast(
    std::string_view document, const AppcastSystem& system = AppcastSystem::applicationBundles());

// What a release offers against the installed version, when it is newer: the build
// decides when both have one (the feed's "sparkle:version" is the installed
// CFBundleVersion's kind), else the short versions; a short version below the installed
// one is never offered. The texts are the short versions, each with its build in brackets
// when the short versions alone read the same.
struct AppcastOffer {
    std::string availableVersion;
    std::string currentVersion;
    friend bool operator==(const AppcastOffer&, const AppcastOffer&) = default;
};
std::optional<AppcastOffer> appcastOffer(const SparkleLatestRelease& release,
                                         const std::optional<std::string>& installedShortVersion,
                                         const std::optional<std::string>& installedBuild);

// One feed read: its release, or why there is none.
struct SparkleFeedFetch {
    std::optional<SparkleLatestRelease> latest;
    // Set when the feed could not be fetched or lists no release at all. Without a release
    // and without a failure the feed was read and holds none for this system (another
    // system's, a beta, one that needs a newer system): nothing to update to.
    std::optional<std::string> failure;
};

struct SparkleFeedFetcher {
    using LatestRelease = SparkleLatestRelease;

    double timeout = 4;
    bool includeBetaChannels = false;
    std::shared_ptr<platform::HttpTransport> session;
    AppcastSystem system = AppcastSystem::applicationBundles();

    // 4 s a request, 5 s in all.
    static SparkleFeedFetcher standard(const UpdateEndpoints& endpoints);

    // Blocks for at most `timeout` + 0.5 s. Only https feeds are asked.
    SparkleFeedFetch fetchFeed(const platform::WebURL& feedURL) const;
    // The release of fetchFeed, without the reason.
    std::optional<LatestRelease> fetchLatestRelease(const platform::WebURL& feedURL) const;
};

}  // namespace brivane

template <>
struct std::hash<brivane::SparkleLatestRelease> {
    std::size_t operator()(const brivane::SparkleLatestRelease& r) const noexcept {
        return brivane::detail::hashFields(r.shortVersionString, r.buildVersion, r.releasedAt,
                                           r.updateSizeBytes, r.releaseNotesURL,
                                           r.releaseNotesText);
    }
};
