// The four-step safety rating the junk manager gives nodes of the Xcode Junk and
// Universal Binaries categories, with the badge's text and colour, and the fixed Chinese
// words the junk screens match node names against.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brivane {

enum class JunkSafetyTier { recommended, rebuildable, caution, confirm };

const std::vector<JunkSafetyTier>& allJunkSafetyTiers();
// The badge's localized text.
std::string title(JunkSafetyTier tier);
// Six hex digits.
std::string_view colorHex(JunkSafetyTier tier);

// Made once, on first use, from their code points; the same whatever the user's language.
const std::string& chineseCacheKeyword();
const std::string& chineseLogKeyword();
const std::string& chineseMailKeyword();
const std::string& chineseDocumentCacheKeyword();
// "Xcode " followed by the cache keyword.
const std::string& chineseXcodeCacheName();

}  // namespace brivane
