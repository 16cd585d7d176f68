/*
 * Decides whether a path lies in a place where applications keep the user's own media, by
 * searching it with a fixed list of patterns. The texts are compiled on first use and the result
 * is kept for the life of the process. A text that fails to compile is logged and skipped, so the
 * remaining rules still apply.
 */
#include "scan/user_content_landmines.h"

#include "platform/core/system_log.h"

namespace brivane {

namespace {

const platform::SystemLog& safetyLog() {
    static const platform::SystemLog log("com.brivane", "Safety");
    return log;
}

}  // namespace

const std::vector<std::string>& UserContentLandmines::patternTexts() {
    static const std::vector<std::string> texts = {
        R"(.*/com\.tencent\.xinWeChat/.*/Message/MessageTemp(/|$))",
        R"(.*/com\.tencent\.QQMusicMac/.*/QQMusicMac/iMusic(/|$))",
        R"(.*/com\.tencent\.tenvideo/.*/Download/video(/|$))",
        R"(.*/com\.youku\.mac/.*/YTCORE_PLAYER_CACHE(/|$))",
        R"(.*/Telegram Desktop/tdata/user_data(/|$))",
        R"(.*/Spotify/PersistentCache/Storage(/|$))",
        R"(.*/com\.tencent\.xinWeChat/.*/WeVoIP(/|$))",
        R"(.*/com\.tencent\.xinWeChat/.*/WeTypeStickerTmp(/|$))",
        R"(.*/com\.tencent\.xinWeChat/.*/MMResourceMgr(/|$))",
        R"(.*/com\.tencent\.qq/.*/nt_data/Pic(/|$))",
        R"(.*/com\.tencent\.qq/.*/nt_data/Video(/|$))",
        R"(.*/Library/Caches/com\.tencent\.xinWeChat(/|$))",
        R"(.*/Library/Caches/com\.tencent\.qq(/|$))",
        R"(.*/Library/Caches/com\.tencent\.tim(/|$))",
        R"(.*/Library/Caches/com\.tencent\.WeWorkMac(/|$))",
        R"(.*/Library/Caches/com\.alipay\.client\.macos(/|$))",
    };
    return texts;
}

// The result keeps the order of the texts but may be shorter, so positions in the two lists need
// not agree.
std::vector<platform::Regex> UserContentLandmines::compile(const std::vector<std::string>& texts) {
    std::vector<platform::Regex> compiled;
    compiled.reserve(texts.size());
    for (const std::string& text : texts) {
        // Case-sensitive, but "." takes line ends too, so a line feed in a name does not
        // hide the media behind it.
        platform::Regex regex =
            platform::Regex::compile(text, platform::RegexOptions::dotMatchesLineSeparators);
        if (regex.isValid()) {
            compiled.push_back(std::move(regex));
            continue;
        }
        // A missing rule lets user media be selected for removal: say so loudly.
        safetyLog().fault(
            "UserContentLandmines regex compilation failed; safety net rule is "
            "inactive: " +
            text + " -- " + regex.errorDescription());
    }
    return compiled;
}

// Initialisation of a local static runs once even when several threads arrive together, so a bad
// text in the list is reported once from here.
const std::vector<platform::Regex>& UserContentLandmines::patterns() {
    static const std::vector<platform::Regex> compiled = compile(patternTexts());
    return compiled;
}

bool UserContentLandmines::isLandmine(std::string_view path) {
    for (const platform::Regex& regex : patterns()) {
        if (regex.search(path))
            return true;
    }
    return false;
}

}  // namespace brivane
