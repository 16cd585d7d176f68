// An available update's source, release-notes link and notes carried as a small JSON text
// inside a Smart Care scan item, and the action that hands the user over to where the
// update is installed. Nothing is downloaded or installed here.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "applications/engine/applications_report.h"
#include "platform/core/file_url.h"

namespace brivane {

// Whether the text is a URL the way links are read here: a scheme, a colon and the rest
// without spaces or control characters.
bool isValidURLText(std::string_view text);
// Whether the text is a valid URL whose scheme is https and which names a host. Only
// such release-notes links are kept and opened.
bool isSecureWebURL(std::string_view text);
// The host of an "scheme://host/..." URL, lower-cased; empty when it has none.
std::string urlHost(std::string_view text);

struct ApplicationUpdateScanItemMetadata {
    struct Decoded {
        AvailableUpdate::Source source;
        std::optional<std::string> releaseNotesURL;
        std::optional<std::string> releaseNotesText;

        bool operator==(const Decoded&) const = default;
    };

    // The compact JSON object, or none when it cannot be written as UTF-8.
    static std::optional<std::string> encode(const AvailableUpdate::Source& source,
                                             const std::optional<std::string>& releaseNotesURL,
                                             const std::optional<std::string>& releaseNotesText);
    // Never fails: anything malformed gives an unknown source and nothing else. A source
    // URL that is no URL makes the source unknown but keeps the notes; a release-notes
    // link that is not https is dropped.
    static Decoded decode(const std::optional<std::string>& text);
};

std::string_view rawValue(AvailableUpdate::Source::Kind kind);

// The title of the update's action button.
std::string openActionTitle(const AvailableUpdate& update);

// Shows one item selected in the file manager and returns without waiting for it. The
// application hands in the desktop's (platform/qt/file_revealer.h); a reveal always
// counts as done.
using ItemRevealer = std::function<void(const platform::FileURL& item)>;

// Opens the release page or the App Store, or reveals the application; returns whether
// it was opened and the status to show. A link that is not https is never opened: the
// application is shown instead.
std::pair<bool, std::string> openApplicationUpdate(
    const AvailableUpdate::Source& source, const platform::FileURL& appURL,
    const std::optional<std::string>& releaseNotesURL, const ItemRevealer& reveal);
std::pair<bool, std::string> openAppStoreUpdatesPage();

}  // namespace brivane
