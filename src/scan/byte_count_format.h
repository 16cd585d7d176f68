// The short size texts shown everywhere ("1.2 GB") and the few localized messages with
// counts and names that the update checker, the uninstaller and the junk scan build.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brivane {

// Decimal units, the unit chosen before rounding: "999 B", "2 KB", "1000 MB", "1.0 GB",
// "1.2 TB". Always a point as decimal separator, whatever the process locale.
std::string formatByteCount(std::int64_t bytes);

// `bundleIdentifiers` is already joined with commas.
std::string localizedSharedGroupContainerDetail(std::string_view bundleIdentifiers);
std::string localizedCheckingSourceCountProgress(std::int64_t count, std::string_view source);
std::string localizedCheckingLatestVersionProgress(std::string_view source);
std::string localizedChannelCountPhrase(std::int64_t count, std::string_view channel);
// One phrase per channel, zeros included, joined as the current locale writes a list.
std::string localizedFoundUpdateCandidatesProgress(std::int64_t sparkle, std::int64_t appStore,
                                                   std::int64_t gitHub, std::int64_t vendor);
std::string localizedBrowserCacheCategory(std::string_view browser);
std::string localizedJunkSizeSummary(std::string_view localizedSize);

}  // namespace brivane
