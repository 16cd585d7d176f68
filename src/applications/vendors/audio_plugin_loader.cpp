#include "applications/vendors/audio_plugin_loader.h"

#include <algorithm>
#include <array>
#include <set>
#include <unordered_set>

#include "applications/inventory/directory_entries.h"
#include "applications/vendors/vendor_loader_support.h"
#include "platform/core/locations.h"
#include "platform/text/regex.h"
#include "platform/text/text.h"
#include "scan/scan_cancellation_token.h"

namespace brivane {

namespace {

// Each pair holds the absolute system folder and the same folder relative to the home folder. The
// loader resolves the two halves differently, so the second must have no leading slash.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kAudioPluginRoots = {{
    {"/Library/Audio/Plug-Ins/Components", "Library/Audio/Plug-Ins/Components"},
    {"/Library/Audio/Plug-Ins/VST", "Library/Audio/Plug-Ins/VST"},
    {"/Library/Audio/Plug-Ins/VST3", "Library/Audio/Plug-Ins/VST3"},
    {"/Library/Audio/Plug-Ins/MIDI Drivers", "Library/Audio/Plug-Ins/MIDI Drivers"},
    {"/Library/Application Support/Avid/Audio/Plug-Ins",
     "Library/Application Support/Avid/Audio/Plug-Ins"},
}};

// Lower case only, since the loader lower-cases an entry's extension before looking it up.
const std::set<std::string>& audioPluginExtensions() {
    static const std::set<std::string> extensions{"component", "vst",       "vst3",
                                                  "aax",       "audiounit", "bundle"};
    return extensions;
}

bool isHorizontalSpace(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// Returns a view into the caller's characters, so the text must outlive the result. Text made up
// only of dropped characters gives an empty view.
std::string_view trimmed(std::string_view text, bool (*drop)(char)) {
    while (!text.empty() && drop(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && drop(text.back()))
        text.remove_suffix(1);
    return text;
}

ApplicationModel buildRecord(const std::string& path, const std::string& extension) {
    const platform::FileURL url(path, true);
    const std::string base = url.deletingPathExtension().lastPathComponent();
    const auto info = readPropertyListDictionary(path + "/Contents/Info.plist");
    // Stands in for a missing bundle identifier: "My Synth.vst3" gives
    // "com.brivane.audioplugin.my-synth".
    std::string synthetic = platform::lowercased(base);
    std::replace(synthetic.begin(), synthetic.end(), ' ', '-');
    const std::string bundleID =
        stringMember(info, "CFBundleIdentifier").value_or("com.brivane.audioplugin." + synthetic);
    // The display name wins, then the bundle name, then the folder name without its extension.
    const std::string display = stringMember(info, "CFBundleDisplayName")
                                    .value_or(stringMember(info, "CFBundleName").value_or(base));
    std::optional<std::string> vendor;
    if (const auto notice = stringMember(info, "NSHumanReadableCopyright"))
        vendor = AudioPluginLoader::vendorFromNotice(*notice);
    // Reached when there is no notice, or when the notice has no year or nothing after it. If this
    // key is missing too, the record gets the fixed text "Audio Plug-in".
    if (!vendor)
        vendor = stringMember(info, "AudioComponentBundle");

    ApplicationModel model = vendorApplicationModel(bundleID, path);
    model.name = base;
    model.displayName = display + " (" + platform::uppercased(extension) + ")";
    model.shortVersion = stringMember(info, "CFBundleShortVersionString");
    model.buildVersion = stringMember(info, "CFBundleVersion");
    model.vendor = vendor.value_or("Audio Plug-in");
    model.bundleSize = installFolderSize(path);
    return model;
}

}  // namespace

std::optional<std::string> AudioPluginLoader::vendorFromNotice(std::string_view notice) {
    std::string text(notice);
    // The sign is more than one byte long in UTF-8, so the length to erase comes from the literal.
    for (std::size_t at = text.find("\u00A9"); at != std::string::npos; at = text.find("\u00A9"))
        text.erase(at, std::string_view("\u00A9").size());
    static const platform::Regex copyright =
        platform::Regex::compile("\\(c\\)", platform::RegexOptions::caseInsensitive);
    // Searches again after each removal, because erasing shifts the text and makes earlier
    // positions stale.
    for (auto match = copyright.firstMatch(text); match; match = copyright.firstMatch(text))
        text.erase(match->range().location, match->range().length);
    const std::string_view body = trimmed(text, isHorizontalSpace);
    // The word boundaries keep digits inside a longer number from matching: "12019" holds no year.
    // Years from 1900 to 2099 are accepted.
    static const platform::Regex year = platform::Regex::compile("\\b(19|20)\\d{2}\\b");
    const auto found = year.firstMatch(body);
    if (!found)
        return std::nullopt;
    const std::string_view after = trimmed(body.substr(found->range().end()), [](char c) {
        return c == ' ' || c == ',' || c == ';' || c == '-' || c == '.';
    });
    if (after.empty())
        return std::nullopt;
    // Copied because the view points into the local text, which ends with this call.
    return std::string(after);
}

std::vector<ApplicationModel> AudioPluginLoader::loadApplications(const Progress& progress) const {
    std::vector<ApplicationModel> models;
    std::unordered_set<std::string> kept;
    for (const auto& [system, relative] : kAudioPluginRoots) {
        for (const std::string& root :
             {platform::systemPath(system), platform::homePath(relative)}) {
            // Cancellation hands back the records built so far, so a caller may receive a partial
            // list.
            if (isCurrentScanCancelled())
                return models;
            for (const DirectoryEntry& entry : listDirectoryEntries(root)) {
                if (isCurrentScanCancelled())
                    return models;
                // Plug-in bundles are folders, so a plain file with a matching extension is passed
                // over.
                if (!entry.isDirectory)
                    continue;
                const std::string extension =
                    platform::lowercased(platform::FileURL(entry.path).pathExtension());
                // The path is recorded only once its extension has passed. A failed insert means
                // that an earlier root already gave this path.
                if (!audioPluginExtensions().contains(extension) || !kept.insert(entry.path).second)
                    continue;
                if (progress)
                    progress(entry.path);
                models.push_back(buildRecord(entry.path, extension));
            }
        }
    }
    return models;
}

}  // namespace brivane
