/*
 * Downloads an appcast, picks the newest release that suits a given system and works out whether
 * it beats the installed version. The XML parser drives SparkleAppcastParserDelegate: startElement
 * opens an item, the text and end events fill it, and its closing tag runs commitItem, which
 * filters it and compares it with the best so far. fetchFeed wraps this with the request and a
 * reason for failure, while parseAppcast does the same for a document already in memory.
 * appcastOffer is a separate last step, which needs the installed versions.
 */
#include "applications/updates/sparkle_feed_fetcher.h"

#include <ctime>

#include "applications/updates/update_check_support.h"
#include "applications/updates/update_endpoints.h"
#include "applications/updates/version_comparison.h"
#include "platform/system/operating_system_version.h"
#include "platform/text/text.h"
#include "platform/text/utf8.h"

namespace brivane {
namespace {

// Zero-based, to suit both tm_mon and the table of month lengths. The match is case-sensitive, so
// "mar" gives -1.
int monthIndex(std::string_view name) {
    static constexpr std::string_view months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i)
        if (name == months[i])
            return i;
    return -1;
}

bool isWeekday(std::string_view name) {
    for (std::string_view day : {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"})
        if (name == day)
            return true;
    return false;
}

// Reads exactly `count` digits (at least `minimum`) at `position`.
std::optional<int> digits(std::string_view text, std::size_t& position, std::size_t minimum,
                          std::size_t maximum) {
    std::size_t length = 0;
    int value = 0;
    // Stops at `maximum` even if more digits follow: for a day, "2024" yields 20 and leaves "24",
    // and the caller's next expect then fails.
    while (position + length < text.size() && length < maximum && text[position + length] >= '0' &&
           text[position + length] <= '9') {
        value = value * 10 + (text[position + length] - '0');
        ++length;
    }
    // `position` has not moved yet, so a failed read consumes nothing.
    if (length < minimum)
        return std::nullopt;
    position += length;
    return value;
}

bool expect(std::string_view text, std::size_t& position, char c) {
    if (position >= text.size() || text[position] != c)
        return false;
    ++position;
    return true;
}

}  // namespace

// Walks the text left to right with one cursor, each step leaving it on the next field. "Tue, 05
// Mar 2024 10:30:00 +0200" gives 08:30 UTC on that day. The weekday must be a known name but is
// not checked against the date.
std::optional<platform::WallTime> SparkleAppcastParserDelegate::parsePubDate(
    const std::optional<std::string>& raw) {
    if (!raw)
        return std::nullopt;
    const std::string_view text = *raw;
    std::size_t p = 0;
    if (text.size() < 5 || !isWeekday(text.substr(0, 3)))
        return std::nullopt;
    p = 3;
    if (!expect(text, p, ',') || !expect(text, p, ' '))
        return std::nullopt;
    const auto day = digits(text, p, 1, 2);
    // The length test protects the two substr uses that follow: the month needs three characters
    // left.
    if (!day || !expect(text, p, ' ') || p + 3 > text.size())
        return std::nullopt;
    const int month = monthIndex(text.substr(p, 3));
    p += 3;
    if (month < 0 || !expect(text, p, ' '))
        return std::nullopt;
    const auto year = digits(text, p, 4, 4);
    if (!year || !expect(text, p, ' '))
        return std::nullopt;
    const auto hour = digits(text, p, 2, 2);
    if (!hour || !expect(text, p, ':'))
        return std::nullopt;
    const auto minute = digits(text, p, 2, 2);
    if (!minute || !expect(text, p, ':'))
        return std::nullopt;
    const auto second = digits(text, p, 2, 2);
    if (!second || !expect(text, p, ' '))
        return std::nullopt;
    int offsetMinutes = 0;
    // The zone is everything that remains, so trailing text after it makes the date unreadable.
    const std::string_view zone = text.substr(p);
    if (zone == "GMT" || zone == "UTC" || zone == "Z") {
        offsetMinutes = 0;
    } else if (zone.size() == 5 && (zone[0] == '+' || zone[0] == '-')) {
        std::size_t q = 1;
        const auto hours = digits(zone, q, 2, 2);
        const auto minutes = digits(zone, q, 2, 2);
        if (!hours || !minutes || q != zone.size() || *hours > 23 || *minutes > 59)
            return std::nullopt;
        // "-0330" becomes -(3 * 60 + 30) = -210 minutes.
        offsetMinutes = (*hours * 60 + *minutes) * (zone[0] == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    static constexpr int daysIn[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (*year % 4 == 0 && *year % 100 != 0) || *year % 400 == 0;
    // Checked before timegm, which would quietly normalise an impossible date, turning 31 April
    // into 1 May. The table allows 29 days in February, and the leap test narrows that: 2000
    // passes, 1900 does not.
    if (*day < 1 || *day > daysIn[month] || (month == 1 && *day == 29 && !leap) || *hour > 23 ||
        *minute > 59 || *second > 59)
        return std::nullopt;
    std::tm parts{};
    parts.tm_year = *year - 1900;
    parts.tm_mon = month;
    parts.tm_mday = *day;
    parts.tm_hour = *hour;
    parts.tm_min = *minute;
    parts.tm_sec = *second;
    // timegm reads the fields as UTC whatever the local time zone. Subtracting the offset then
    // gives the true instant: 10:30 at +120 minutes is 08:30, and at -210 minutes it is 14:00.
    const std::time_t utc = timegm(&parts);
    return std::chrono::system_clock::from_time_t(utc) - std::chrono::minutes(offsetMinutes);
}

AppcastSystem AppcastSystem::applicationBundles() {
    const platform::SystemRelease release = platform::applicationBundleSystemRelease();
    return {release.name, release.version};
}

AppcastSystem AppcastSystem::running() {
    const platform::SystemRelease release = platform::runningSystemRelease();
    return {release.name, release.version};
}

void SparkleAppcastParserDelegate::startElement(std::string_view name,
                                                const platform::XmlAttributes& attributes) {
    // A new item starts from nothing, and the reset depth keeps a deltas element left open earlier
    // from hiding this item's fields.
    if (name == "item") {
        currentItem_ = ItemInProgress{};
        deltasDepth_ = 0;
    } else if (name == "sparkle:deltas") {
        ++deltasDepth_;
    } else if (name == "enclosure" && currentItem_ && deltasDepth_ == 0 && !attributes.empty()) {
        // Versions can come from these attributes or from child elements of the item; both write
        // the same fields, so whichever is read later wins.
        if (const auto a = attributes.find("sparkle:shortVersionString"); a != attributes.end())
            currentItem_->shortVersion = a->second;
        if (const auto a = attributes.find("sparkle:version"); a != attributes.end())
            currentItem_->build = a->second;
        // A length that is empty or not a number leaves any earlier value in place.
        if (const auto a = attributes.find("length"); a != attributes.end() && !a->second.empty())
            if (const auto length = parseDecimalInt64(a->second))
                currentItem_->enclosureLength = length;
        if (const auto a = attributes.find("sparkle:os"); a != attributes.end())
            currentItem_->os = platform::lowercased(platform::trimmingWhitespace(a->second));
        // The enclosure's "url" is the download, not a page: it is never taken as the
        // release notes, which a caller would hand to whatever opens such files.
    }
    // Each start tag drops the text gathered so far, and so does each end tag. With a child
    // element inside a description, as in "a<b>c</b>d", only "d" remains at its end.
    currentText_.clear();
}

// A SAX parser may deliver one run of text in several pieces, so they are joined here and read at
// the end tag.
void SparkleAppcastParserDelegate::characters(std::string_view text) {
    currentText_ += text;
}

void SparkleAppcastParserDelegate::cdataBlock(std::string_view bytes) {
    // A block that is not valid UTF-8 is dropped whole, while text gathered around it stays.
    if (platform::isValidUtf8(bytes))
        currentText_ += bytes;
}

void SparkleAppcastParserDelegate::endElement(std::string_view name) {
    if (name == "sparkle:deltas") {
        deltasDepth_ = deltasDepth_ > 0 ? deltasDepth_ - 1 : 0;
    } else if (currentItem_ && (deltasDepth_ == 0 || name == "item")) {
        // Reached only inside an item and outside its deltas, so the feed's own title or
        // description and the patches' fields are ignored. The closing item tag gets through at
        // any depth, so an unclosed deltas element cannot lose the item.
        const std::string text = platform::trimmingWhitespace(currentText_);
        if (name == "sparkle:shortVersionString") {
            currentItem_->shortVersion = text;
        } else if (name == "sparkle:version") {
            currentItem_->build = text;
        } else if (name == "pubDate") {
            currentItem_->pubDateRaw = text;
        } else if (name == "sparkle:channel") {
            currentItem_->channel = platform::lowercased(text);
        } else if (name == "sparkle:minimumSystemVersion") {
            currentItem_->minimumSystemVersion = text;
        } else if (name == "description") {
            currentItem_->releaseNotesText = text;
        } else if (name == "sparkle:releaseNotesLink") {
            // An address that does not parse leaves the notes link as it was.
            if (auto url = platform::WebURL::parse(text))
                currentItem_->releaseNotesURL = std::move(url);
        } else if (name == "item") {
            commitItem();
            // With no current item, elements between this item and the next have nowhere to write.
            currentItem_.reset();
            deltasDepth_ = 0;
        }
    }
    currentText_.clear();
}

namespace {

bool nonEmpty(const std::optional<std::string>& text) {
    return text && !text->empty();
}

// The build decides between two releases that both name one; else their short versions.
int compareReleases(const SparkleLatestRelease& a, const SparkleLatestRelease& b) {
    if (nonEmpty(a.buildVersion) && nonEmpty(b.buildVersion))
        return compareVersions(*a.buildVersion, *b.buildVersion);
    return compareVersions(a.shortVersionString, b.shortVersionString);
}

}  // namespace

// Called from endElement while currentItem_ is set, which the dereference below relies on.
// Returning early leaves the item out.
void SparkleAppcastParserDelegate::commitItem() {
    const ItemInProgress& item = *currentItem_;
    const std::optional<std::string>& version = item.shortVersion ? item.shortVersion : item.build;
    if (!version || version->empty())
        return;
    // Counted before the filters, so that fetchFeed can tell a feed with nothing suitable from one
    // with no releases at all.
    ++versionedItems_;
    if (item.channel && !item.channel->empty() && *item.channel != "stable")
        return;
    if (isUnstableVersion(*version))
        return;
    if (nonEmpty(item.os) && *item.os != system_.os)
        return;
    // Only a strictly higher minimum excludes the item: on system 14.5 one that needs 14.5 stays
    // and one that needs 15.0 goes.
    if (nonEmpty(item.minimumSystemVersion) &&
        compareVersions(*item.minimumSystemVersion, system_.version) == 1)
        return;
    SparkleLatestRelease release{*version,
                                 item.build,
                                 parsePubDate(item.pubDateRaw),
                                 item.enclosureLength,
                                 item.releaseNotesURL,
                                 item.releaseNotesText};
    // Only a strictly newer release replaces the kept one, so between equals the earlier in the
    // document stays, and the feed's order otherwise does not matter.
    if (!latest_ || compareReleases(release, *latest_) == 1)
        latest_ = std::move(release);
}

std::optional<SparkleLatestRelease> parseAppcast(std::string_view document,
                                                 const AppcastSystem& system) {
    SparkleAppcastParserDelegate delegate(system);
    // Items are committed at their closing tags, so those completed before a parse error are
    // already in the delegate.
    platform::parseXml(document, delegate);
    return delegate.latest();
}

// Release 2.0 with build 210 against installed 2.0 with build 200 is newer by build, and since the
// short versions tie, the offer reads "2.0 (210)" against "2.0 (200)". Against an installed 1.9 it
// reads just "2.0" and "1.9".
std::optional<AppcastOffer> appcastOffer(const SparkleLatestRelease& release,
                                         const std::optional<std::string>& installedShortVersion,
                                         const std::optional<std::string>& installedBuild) {
    const std::optional<std::string>& installed =
        installedShortVersion ? installedShortVersion : installedBuild;
    // With neither a short version nor a build installed there is nothing to compare, so nothing
    // is offered.
    if (!installed)
        return std::nullopt;
    const bool byBuild = nonEmpty(release.buildVersion) && nonEmpty(installedBuild);
    const int order = byBuild ? compareVersions(*release.buildVersion, *installedBuild)
                              : compareVersions(release.shortVersionString, *installed);
    if (order != 1)
        return std::nullopt;
    // An item that names a short version below the installed one is no update, whatever
    // its build says: a feed's numbering is not trusted to go backwards.
    const bool namesShortVersion =
        !release.buildVersion || release.shortVersionString != *release.buildVersion;
    // A release without a short version carries its build in that field. For build 210 against
    // installed 2.0 this comparison would set a build against a short version, so
    // namesShortVersion keeps its result from being used.
    const int shortOrder = compareVersions(release.shortVersionString, *installed);
    // Release 1.9 with build 300 against installed 2.0 with build 200 passes the build comparison
    // but stops here.
    if (byBuild && namesShortVersion && shortOrder == -1)
        return std::nullopt;
    AppcastOffer offer{release.shortVersionString, *installed};
    if (byBuild && namesShortVersion && shortOrder == 0) {
        offer.availableVersion += " (" + *release.buildVersion + ")";
        offer.currentVersion += " (" + *installedBuild + ")";
    }
    return offer;
}

SparkleFeedFetcher SparkleFeedFetcher::standard(const UpdateEndpoints& endpoints) {
    SparkleFeedFetcher fetcher;
    fetcher.session = makeUpdateSession(endpoints.caFile, 4, 5);
    return fetcher;
}

// Three kinds of answer: a release, a failure text, or neither. The checks before the request
// return at once, without touching the network.
SparkleFeedFetch SparkleFeedFetcher::fetchFeed(const platform::WebURL& feedURL) const {
    if (!session)
        return {std::nullopt, "No connection is set up for the update feed."};
    if (!feedURL.isHTTPS())
        return {std::nullopt, "The update feed's address is not an https address."};
    const auto result = requestWaiting(*session, feedURL,
                                       {{"User-Agent", std::string(kAppcastUserAgent)}}, timeout);
    // No result means the wait ran out; an error the transport reported comes back inside the
    // result and is handled next.
    if (!result)
        return {std::nullopt, "The update server did not answer in time."};
    if (result->error)
        return {std::nullopt, "The update feed could not be read: " + result->error->description};
    if (!result->body)
        return {std::nullopt, "The update server sent nothing."};
    // The status decides nothing on its own: an error page holds no items.
    SparkleAppcastParserDelegate delegate(system);
    platform::parseXml(*result->body, delegate);
    if (delegate.latest())
        return {delegate.latest(), std::nullopt};
    // Tested before the status, so a feed holding only unsuitable items is not reported as a
    // failure, even when it came with an error status.
    if (delegate.versionedItems() > 0)
        return {std::nullopt, std::nullopt};
    // Zero stands for a missing response and falls through to the last message.
    const int status = result->response ? result->response->statusCode : 0;
    if (status >= 400)
        return {std::nullopt,
                "The update server answered with status " + std::to_string(status) + "."};
    return {std::nullopt, "The update feed lists no release."};
}

// An empty result covers both a failed fetch and a feed with nothing suitable; use fetchFeed where
// the difference matters.
std::optional<SparkleLatestRelease> SparkleFeedFetcher::fetchLatestRelease(
    const platform::WebURL& feedURL) const {
    return fetchFeed(feedURL).latest;
}

}  // namespace brivane
