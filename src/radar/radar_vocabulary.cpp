/*
 * Turns a resource kind or a recommendation into the advice, words and symbol shown for it. Two
 * constant tables, one of symbols and one of recommendation, name and explanation, are indexed by
 * the kind's case number, so their rows must stand in the enumeration's order. Names and
 * explanations are looked up for localization under a key built from the kind's raw value, and the
 * table's English text is handed along with the key. No state is kept between calls.
 */
#include "radar/radar_vocabulary.h"

#include <cctype>

#include "platform/text/localization.h"

namespace brivane {

namespace {

using Kind = AppResource::Kind;

// One row of the table below. The two pointers name string literals, so a row owns nothing and its
// texts last as long as the program.
struct KindEntry {
    RadarRecommendation recommendation;
    const char* name;
    const char* explanation;
};

// In the kind's case order.
constexpr std::array<const char*, 24> kKindSymbols = {
    "app",                                 // binary
    "tray.full",                           // cache
    "gearshape",                           // preference
    "doc.text",                            // log
    "exclamationmark.triangle",            // crashLog
    "macwindow.on.rectangle",              // savedState
    "shippingbox",                         // container
    "square.stack.3d.up",                  // groupContainer
    "folder",                              // applicationSupport
    "circle.hexagongrid",                  // cookie
    "play.circle",                         // launchAgent
    "play.square",                         // launchDaemon
    "person.crop.circle.badge.checkmark",  // loginItem
    "dock.rectangle",                      // dockEntry
    "questionmark.circle",                 // helpFile
    "arrow.down.app",                      // savedDownload
    "puzzlepiece.extension",               // pluginEntry
    "scroll",                              // scriptingAddition
    "slider.horizontal.3",                 // prefPane
    "waveform",                            // audioPlugin
    "doc.richtext",                        // pdfService
    "clock.arrow.circlepath",              // temp
    "doc.plaintext",                       // receipt
    "questionmark.app",                    // other
};

// In the kind's case order.
constexpr std::array<KindEntry, 24> kKinds = {{
    {RadarRecommendation::keep, "App", "The app bundle itself."},
    {RadarRecommendation::clean, "Cache",
     "Copies saved to speed up the app. Removing them may make the next launch slower, but does "
     "not remove user data."},
    {RadarRecommendation::review, "Preferences",
     "Preference plist files. Removing them resets customized settings."},
    {RadarRecommendation::clean, "Logs",
     "Runtime logs used for debugging. They can usually be removed unless you are "
     "troubleshooting."},
    {RadarRecommendation::clean, "Crash Reports", "Crash reports. They are safe to remove."},
    {RadarRecommendation::clean, "Saved State",
     "Window state from the last time the app closed. Removing it makes the next launch start "
     "fresh."},
    {RadarRecommendation::review, "Sandbox Container",
     "Sandbox container. It may contain user documents and settings; review before removing "
     "important data."},
    {RadarRecommendation::review, "Shared Container",
     "Shared App Group container. Multiple apps may use it, so review it first."},
    {RadarRecommendation::review, "Application Support",
     "Application Support data often contains user libraries, templates, dictionaries, and "
     "similar data. Review it first."},
    {RadarRecommendation::clean, "Cookies",
     "Network cookies. Removing them may require you to sign in again to related services."},
    {RadarRecommendation::clean, "Launch Agents",
     "User-domain Launch Agent. If the app itself is gone, it is usually worth cleaning up too."},
    {RadarRecommendation::clean, "Launch Daemons",
     "System-domain Launch Daemon. Authorization is required before it can be removed."},
    {RadarRecommendation::clean, "Login Items", "Login Item registration. It is safe to clean up."},
    {RadarRecommendation::clean, "Dock Entries", "Icon entry in the Dock."},
    {RadarRecommendation::review, "Help Files", "App help documentation."},
    {RadarRecommendation::clean, "Installers", "Leftover dmg or pkg installer files in Downloads."},
    {RadarRecommendation::review, "Plug-ins",
     "Plug-ins registered by the app, such as QuickLook, Mail, or Address Book plug-ins."},
    {RadarRecommendation::review, "Scripting Additions", "AppleScript scripting addition."},
    {RadarRecommendation::review, "Preference Panes", "A .prefPane module in System Settings."},
    {RadarRecommendation::review, "Audio Plug-ins", "Audio plug-ins such as AU or VST components."},
    {RadarRecommendation::review, "PDF Services", "PDF Services workflow."},
    {RadarRecommendation::clean, "Temporary Files", "Temporary files."},
    {RadarRecommendation::clean, "Receipts",
     "Installer receipts (.bom or .plist). Removing them does not affect app functionality."},
    {RadarRecommendation::review, "Other", "Other category. Review it first."},
}};

// The case number is the row number, with no range check: case 0 reads the first row, "App", and
// case 23 the last, "Other". A kind added to the enumeration needs its row at the same position
// both here and in kKindSymbols. One added in the middle without its rows would give every later
// kind its neighbour's advice.
const KindEntry& entry(Kind kind) {
    return kKinds[static_cast<std::size_t>(kind)];
}

}  // namespace

std::string label(RadarRecommendation recommendation) {
    switch (recommendation) {
        case RadarRecommendation::clean:
            return platform::L("residual.recommendation.clean", "Recommended Cleanup");
        case RadarRecommendation::review:
            return platform::L("residual.recommendation.review", "Needs Review");
        case RadarRecommendation::keep:
            // Keep leaves the switch instead of returning, so the function ends in a return on
            // every path, and a value outside the enumeration reads "Keep" too, the answer that
            // offers nothing for cleaning.
            break;
    }
    return platform::L("residual.recommendation.keep", "Keep");
}

RadarRecommendation radarRecommendation(Kind kind) {
    return entry(kind).recommendation;
}

// Symbols sit in a table of their own, so a change of row order in kKinds has to be made there as
// well.
std::string radarSymbolName(Kind kind) {
    return kKindSymbols[static_cast<std::size_t>(kind)];
}

// Each capital becomes an underscore and its small letter, the rest is copied: "crashLog" gives
// "crash", then "_l", then "og", so "crash_log". Two capitals in a row would each get an
// underscore, and a leading one would put an underscore first.
std::string radarKindKeyStem(Kind kind) {
    std::string stem;
    for (const char c : rawValue(kind)) {
        // The cast matters: the character functions are undefined for a negative value, which a
        // plain char can hold.
        if (std::isupper(static_cast<unsigned char>(c))) {
            stem += '_';
            stem += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else {
            stem += c;
        }
    }
    return stem;
}

// For a crash log the key is "residual.resource_kind.crash_log.name" and the text passed with it
// "Crash Reports". Since the key comes from the raw value, renaming a case changes the keys its
// translations must be filed under, here and in radarExplanation.
std::string radarName(Kind kind) {
    return platform::L("residual.resource_kind." + radarKindKeyStem(kind) + ".name",
                       entry(kind).name);
}

std::string radarExplanation(Kind kind) {
    return platform::L("residual.resource_kind." + radarKindKeyStem(kind) + ".explanation",
                       entry(kind).explanation);
}

}  // namespace brivane
