/*
 * Carries an update's source and release notes through a scan item as JSON, and performs the
 * action that leads the user to the update. encode and decode form a pair that must agree on key
 * names and on the kind texts from rawValue. The URL tests serve both decoding and opening,
 * because openApplicationUpdate checks the link once more instead of relying on decode. The
 * opening functions report their outcome as a success flag with a localized status text.
 */
#include "applications/viewmodel/application_update_actions.h"

#include <cctype>

#include "platform/process/workspace.h"
#include "platform/text/json.h"
#include "platform/text/localization.h"

namespace brivane {

using platform::L;
using UpdateKind = AvailableUpdate::Source::Kind;

namespace {

constexpr std::string_view kAppStoreDomain = "apple.com";
constexpr std::string_view kAppStoreWebPrefix = "https://apps.apple.com";
constexpr std::string_view kAppStoreSchemePrefix = "macappstore://apps.apple.com";
constexpr std::string_view kAppStoreUpdatesPage = "macappstore://showUpdatesPage";

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char can hold for bytes above 0x7f.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::optional<std::string> secureOrNone(const std::optional<std::string>& link) {
    if (link && isSecureWebURL(*link))
        return link;
    return std::nullopt;
}

}  // namespace

bool isValidURLText(std::string_view text) {
    const auto colon = text.find(':');
    // Both sides of the colon must hold something: ":x" and "x:" are refused, while "x:y" passes.
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size())
        return false;
    if (!std::isalpha(static_cast<unsigned char>(text[0])))
        return false;
    for (std::size_t i = 1; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    // Anything outside printable ASCII is refused along with the listed punctuation, so spaces and
    // accented letters have to arrive percent-encoded. A percent sign itself passes, and the
    // digits after it are not checked.
    for (std::size_t i = colon + 1; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c <= 0x20 || c == 0x7f || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' ||
            c == '`' || c == '{' || c == '|' || c == '}' || c >= 0x80)
            return false;
    }
    return true;
}

std::string urlHost(std::string_view text) {
    const auto marker = text.find("://");
    if (marker == std::string_view::npos)
        return {};
    std::string_view rest = text.substr(marker + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = rest.rfind('@'); at != std::string_view::npos)
        rest = rest.substr(at + 1);
    // A bracketed IPv6 address contains colons of its own, so it is left uncut.
    if (!rest.empty() && rest.front() != '[')
        rest = rest.substr(0, rest.find(':'));
    return lower(rest);
}

bool isSecureWebURL(std::string_view text) {
    return isValidURLText(text) && lower(text.substr(0, 8)) == "https://" && !urlHost(text).empty();
}

// decode compares against these same texts, so a changed spelling would make texts encoded earlier
// decode to an unknown source.
std::string_view rawValue(UpdateKind kind) {
    switch (kind) {
        case UpdateKind::sparkle:
            return "sparkle";
        case UpdateKind::vendorManifest:
            return "vendorManifest";
        case UpdateKind::macAppStore:
            return "macAppStore";
        case UpdateKind::unknown:
            return "unknown";
    }
    return "unknown";
}

std::optional<std::string> ApplicationUpdateScanItemMetadata::encode(
    const AvailableUpdate::Source& source, const std::optional<std::string>& releaseNotesURL,
    const std::optional<std::string>& releaseNotesText) {
    platform::Json object = platform::Json::object();
    object["sourceKind"] = std::string(rawValue(source.kind));
    // Only these two kinds have a URL that decode reads back; for the others the key is left out.
    if (source.kind == UpdateKind::sparkle || source.kind == UpdateKind::vendorManifest)
        object["sourceURL"] = source.url;
    if (releaseNotesURL)
        object["releaseNotesURL"] = *releaseNotesURL;
    if (releaseNotesText)
        object["releaseNotesText"] = *releaseNotesText;
    try {
        return platform::jsonText(object, platform::JsonStyle::compact);
    } catch (const platform::JsonError&) {
        return std::nullopt;
    }
}

ApplicationUpdateScanItemMetadata::Decoded ApplicationUpdateScanItemMetadata::decode(
    const std::optional<std::string>& text) {
    // The default value that each early exit returns: malformed text is answered with it, not with
    // an exception.
    Decoded none;
    if (!text)
        return none;
    platform::Json object;
    try {
        object = platform::parseJson(*text);
    } catch (const platform::JsonError&) {
        return none;
    }
    if (!object.is_object())
        return none;
    // A missing key and a JSON null both count as absent. Another type sets the flag, which is
    // never cleared, so one flag covers all four reads below.
    const auto stringMember = [&object](const char* key, bool& wrongType) {
        std::optional<std::string> value;
        const auto found = object.find(key);
        if (found == object.end() || found->is_null())
            return value;
        if (!found->is_string())
            wrongType = true;
        else
            value = found->get<std::string>();
        return value;
    };
    bool wrongType = false;
    const auto kind = stringMember("sourceKind", wrongType);
    const auto sourceURL = stringMember("sourceURL", wrongType);
    const auto notesURL = stringMember("releaseNotesURL", wrongType);
    const auto notesText = stringMember("releaseNotesText", wrongType);
    // One member of the wrong type discards everything: a valid "sparkle" source with a number as
    // releaseNotesText loses its source too.
    if (wrongType || !kind)
        return none;

    Decoded decoded;
    // An unusable feed URL costs only the source. With kind "sparkle" and sourceURL "feed", which
    // has no colon, the source keeps its default and the notes are still filled in. The App Store
    // kind needs no URL and ignores one that is given.
    const bool feedValid = sourceURL && isValidURLText(*sourceURL);
    if ((*kind == "sparkle" || *kind == "vendorManifest") && feedValid)
        decoded.source = {*kind == "sparkle" ? UpdateKind::sparkle : UpdateKind::vendorManifest,
                          *sourceURL};
    else if (*kind == "macAppStore")
        decoded.source = {UpdateKind::macAppStore, {}};
    decoded.releaseNotesURL = secureOrNone(notesURL);
    decoded.releaseNotesText = notesText;
    return decoded;
}

std::string openActionTitle(const AvailableUpdate& update) {
    const auto showInFinder = [] {
        return L("applications.update.action.show_in_finder", "Show in Finder");
    };
    const auto openReleasePage = [] {
        return L("applications.update.action.open_release_page", "Open Release Page");
    };
    switch (update.source.kind) {
        case UpdateKind::sparkle:
            return showInFinder();
        case UpdateKind::vendorManifest:
            return openReleasePage();
        case UpdateKind::macAppStore:
            return L("applications.update.action.open_app_store", "Open App Store");
        case UpdateKind::unknown:
            // Uses the same link test as openApplicationUpdate, so for an unknown source the title
            // matches what the button does.
            return secureOrNone(update.releaseNotesURL) ? openReleasePage() : showInFinder();
    }
    return showInFinder();
}

std::pair<bool, std::string> openAppStoreUpdatesPage() {
    if (platform::openURL(std::string(kAppStoreUpdatesPage)))
        return {true, L("applications.update.open_result.app_store_updates_opened",
                        "Opened the App Store updates page")};
    return {false, L("applications.update.open_result.app_store_updates_failed",
                     "Unable to open the App Store updates page")};
}

std::pair<bool, std::string> openApplicationUpdate(
    const AvailableUpdate::Source& source, const platform::FileURL& appURL,
    const std::optional<std::string>& releaseNotesURL, const ItemRevealer& reveal) {
    // Checked again here: a link may come from a scan item's metadata.
    const auto link = secureOrNone(releaseNotesURL);
    // Every path ends in a reveal or an attempt to open something. The sparkle and fallback paths
    // call reveal directly, so it must hold a callable: an empty std::function throws when called.
    switch (source.kind) {
        case UpdateKind::sparkle:
            reveal(appURL);
            return {true, L("applications.update.open_result.sparkle_finder_shown",
                            "Shown in Finder. Confirm the update inside the app.")};
        case UpdateKind::vendorManifest:
        case UpdateKind::unknown:
            // When a link exists but cannot be opened, the result is a failure; the reveal below
            // is only for a missing or refused link.
            if (link) {
                if (platform::openURL(*link))
                    return {true, L("applications.update.open_result.release_page_opened",
                                    "Opened the release page")};
                return {false, L("applications.update.open_result.release_page_failed",
                                 "Unable to open the release page")};
            }
            reveal(appURL);
            return {true, L("applications.update.open_result.finder_shown", "Shown in Finder")};
        case UpdateKind::macAppStore: {
            const std::string host = link ? urlHost(*link) : std::string();
            if (link && host.find(kAppStoreDomain) != std::string::npos) {
                std::string rewritten = *link;
                for (std::size_t at = rewritten.find(kAppStoreWebPrefix); at != std::string::npos;
                     at = rewritten.find(kAppStoreWebPrefix, at + kAppStoreSchemePrefix.size()))
                    rewritten.replace(at, kAppStoreWebPrefix.size(), kAppStoreSchemePrefix);
                if (isValidURLText(rewritten)) {
                    if (platform::openURL(rewritten))
                        return {true, L("applications.update.open_result.app_store_opened",
                                        "Opened the App Store")};
                    return {false, L("applications.update.open_result.app_store_failed",
                                     "Unable to open the App Store")};
                }
            }
            // Reached when there is no link, its host does not match, or the rewritten text is not
            // a valid URL. A rewritten link that fails to open has already returned its own
            // failure.
            return openAppStoreUpdatesPage();
        }
    }
    // Covers a kind value outside the enumerators, which no case of the switch handles.
    return openAppStoreUpdatesPage();
}

}  // namespace brivane
