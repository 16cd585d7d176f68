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
    };

    // Carried; non-stable channels are always left out.
    bool includeBetaChannels = false;

    void startElement(std::string_view name, const platform::XmlAttributes& attributes) override;
    void characters(std::string_view text) override;
    void cdataBlock(std::string_view bytes) override;
    void endElement(std::string_view name) override;

    const std::optional<SparkleLatestRelease>& latest() const { return latest_; }

    // "EEE, dd MMM yyyy HH:mm:ss Z" in English, the offset from the text.
    static std::optional<platform::WallTime> parsePubDate(const std::optional<std::string>& text);

  private:
    void commitItem();

    std::optional<ItemInProgress> currentItem_;
    std::string currentText_;
    std::optional<SparkleLatestRelease> latest_;
};

// The newest stable release in a feed document; what was read before a parse error
// counts.
std::optional<SparkleLatestRelease> parseAppcast(std::string_view document);

// One feed read: its release, or why there is none.
struct SparkleFeedFetch {
    std::optional<SparkleLatestRelease> latest;
    // Set when there is no release: the feed could not be fetched, or lists none.
    std::optional<std::string> failure;
};

struct SparkleFeedFetcher {
    using LatestRelease = SparkleLatestRelease;

    double timeout = 4;
    bool includeBetaChannels = false;
    std::shared_ptr<platform::HttpTransport> session;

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
