// Places where chat, video and music applications keep the user's own media inside
// what otherwise looks like a cache. A finding on such a path may be listed but must
// not be selected for removal by default.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/text/regex.h"

namespace brivane {

class UserContentLandmines {
  public:
    // The 16 pattern texts, in order.
    static const std::vector<std::string>& patternTexts();
    // The compiled patterns, built once per process. A text that does not compile is
    // left out and reported to the system log.
    static const std::vector<platform::Regex>& patterns();
    // Compiles texts as the landmine list does (case-sensitive, with the same report).
    static std::vector<platform::Regex> compile(const std::vector<std::string>& texts);

    // Whether any pattern finds a match anywhere in the path.
    static bool isLandmine(std::string_view path);
};

}  // namespace brivane
