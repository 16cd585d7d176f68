#include "scan/byte_count_format.h"

#include <unicode/listformatter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <array>
#include <charconv>
#include <memory>
#include <system_error>
#include <vector>

#include "platform/text/localization.h"

namespace brivane {

namespace {

// std::to_chars with a precision writes what printf writes in the C locale, so neither
// the separator nor the rounding can follow a locale the UI toolkit has set.
std::string fixed(double value, int precision, std::string_view unit) {
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, precision);
    std::string text(buffer.data(), result.ec == std::errc() ? result.ptr : buffer.data());
    text += ' ';
    text += unit;
    return text;
}

std::string joinedAsList(const std::vector<std::string>& phrases) {
    std::vector<icu::UnicodeString> items;
    items.reserve(phrases.size());
    for (const auto& phrase : phrases)
        items.push_back(icu::UnicodeString::fromUTF8(phrase));
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::ListFormatter> formatter(
        icu::ListFormatter::createInstance(icu::Locale::getDefault(), status));
    if (formatter && U_SUCCESS(status)) {
        icu::UnicodeString joined;
        formatter->format(items.data(), static_cast<int32_t>(items.size()), joined, status);
        if (U_SUCCESS(status)) {
            std::string text;
            joined.toUTF8String(text);
            return text;
        }
    }
    // Without list data the English form still reads correctly.
    std::string text;
    for (std::size_t i = 0; i < phrases.size(); ++i) {
        if (i > 0)
            text += phrases.size() > 2 ? ", " : " ";
        if (i > 0 && i + 1 == phrases.size())
            text += "and ";
        text += phrases[i];
    }
    return text;
}

}  // namespace

std::string formatByteCount(std::int64_t bytes) {
    const double value = static_cast<double>(bytes);
    if (bytes >= 1'000'000'000'000)
        return fixed(value / 1e12, 1, "TB");
    if (bytes >= 1'000'000'000)
        return fixed(value / 1e9, 1, "GB");
    if (bytes >= 1'000'000)
        return fixed(value / 1e6, 0, "MB");
    if (bytes >= 1'000)
        return fixed(value / 1e3, 0, "KB");
    return std::to_string(bytes) + " B";
}

std::string localizedSharedGroupContainerDetail(std::string_view bundleIdentifiers) {
    // Uninstall result detail when a Group Container is still shared by other apps.
    // Placeholder is comma-separated bundle identifiers.
    return platform::Lf("applications.uninstall.outcome.shared_group_container.detail",
                        "Group Container is still shared by: %@", bundleIdentifiers);
}

std::string localizedCheckingSourceCountProgress(std::int64_t count, std::string_view source) {
    // Progress message while checking app updates for one source or vendor. Placeholders
    // are app count and source/vendor name; use plural forms in English.
    return platform::Lf("applications.update.progress.checking_source_count",
                        "Checking %lld %@ apps for updates...", count, source);
}

std::string localizedCheckingLatestVersionProgress(std::string_view source) {
    // Progress message while checking the latest version for one update source.
    // Placeholder is source/vendor name.
    return platform::Lf("applications.update.progress.checking_latest_version",
                        "%@: Checking latest version...", source);
}

std::string localizedChannelCountPhrase(std::int64_t count, std::string_view channel) {
    // Short count phrase for update candidates in one source channel. Placeholders are
    // count and source/channel name; use plural forms in English.
    return platform::Lf("applications.update.progress.channel_count", "%lld %@ apps", count,
                        channel);
}

std::string localizedFoundUpdateCandidatesProgress(std::int64_t sparkle, std::int64_t appStore,
                                                   std::int64_t gitHub, std::int64_t vendor) {
    // Update source label for vendor-specific update channels. Keep short.
    const std::string vendorChannel =
        platform::L("applications.update.source.vendor_channel", "Vendor Channel");
    const std::vector<std::string> phrases = {
        localizedChannelCountPhrase(sparkle, "Sparkle"),
        localizedChannelCountPhrase(appStore, "App Store"),
        localizedChannelCountPhrase(gitHub, "GitHub"),
        localizedChannelCountPhrase(vendor, vendorChannel),
    };
    // Progress message after update scan partitions apps by source. Placeholder is a
    // localized list of source count phrases.
    return platform::Lf("applications.update.progress.found_candidates", "Found %@ to check...",
                        joinedAsList(phrases));
}

std::string localizedBrowserCacheCategory(std::string_view browser) {
    // Junk scan category for one browser's cache. Placeholder is browser name.
    return platform::Lf("junk.scan_task.browser_cache.category", "%@ Cache", browser);
}

std::string localizedJunkSizeSummary(std::string_view localizedSize) {
    // Junk scan summary line showing the localized size of selectable junk. Placeholder
    // is localized file size.
    return platform::Lf("junk.scan_engine.summary.junk_size", "%@ of junk", localizedSize);
}

}  // namespace brivane
