#include "radar/radar_panel_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <unordered_map>
#include <unordered_set>

#include "platform/text/list_format.h"
#include "platform/text/local_date_format.h"
#include "platform/text/localization.h"
#include "platform/text/text.h"
#include "radar/particle_canvas_math.h"
#include "scan/byte_count_format.h"
#include "scan/scan_exclusions.h"

namespace brivane {

using platform::L;
using platform::Lf;
using platform::localizedDecimal;
using platform::Lpf;

std::string sidePanelHeaderText(std::int64_t fileCount, std::int64_t resourceCount) {
    if (fileCount < 1)
        return Lpf("residual.side_panel.header.resources_only", resourceCount,
                   "Found %lld residual item", "Found %lld residual items",
                   static_cast<long long>(resourceCount));
    return Lpf("residual.side_panel.header.with_files", fileCount + resourceCount,
               "Found %lld residual item", "Found %lld residual items",
               static_cast<long long>(fileCount + resourceCount));
}

std::string sidePanelDistributionText(std::int64_t categoryCount, std::int64_t resourceCount) {
    return Lf("residual.side_panel.distribution", "Categories: %@ / Related resources: %@",
              localizedDecimal(categoryCount), localizedDecimal(resourceCount));
}

std::vector<RadarRecommendationRow> recommendationRows(std::int64_t cleanCount,
                                                       std::int64_t reviewCount,
                                                       std::int64_t keepCount) {
    std::vector<RadarRecommendationRow> rows{
        {RadarRecommendation::clean, label(RadarRecommendation::clean),
         localizedDecimal(cleanCount)},
        {RadarRecommendation::review, label(RadarRecommendation::review),
         localizedDecimal(reviewCount)}};
    if (keepCount >= 1)
        rows.push_back({RadarRecommendation::keep, label(RadarRecommendation::keep),
                        localizedDecimal(keepCount)});
    return rows;
}

std::optional<std::string> lastCleanedStatusText(std::int64_t lastCleanedCount, bool dryRun) {
    if (lastCleanedCount < 1)
        return std::nullopt;
    if (dryRun)
        return Lpf("residual.side_panel.last_cleaned_dry_run", lastCleanedCount,
                   "Dry run: %lld resource would move to the Trash",
                   "Dry run: %lld resources would move to the Trash",
                   static_cast<long long>(lastCleanedCount));
    return Lpf("residual.side_panel.last_cleaned", lastCleanedCount,
               "Moved %lld resource to Trash · recoverable",
               "Moved %lld resources to Trash · recoverable",
               static_cast<long long>(lastCleanedCount));
}

std::string trashFailuresTitle(std::int64_t count) {
    return Lf("residual.side_panel.failures.title", "Not moved: %lld",
              static_cast<long long>(count));
}

RadarCleanButtonState cleanButtonState(std::int64_t candidateCount, std::int64_t candidateBytes,
                                       const std::optional<RadarTrashProgress>& progress) {
    RadarCleanButtonState state;
    state.subtitle = Lf("residual.side_panel.clean_button.subtitle", "Can free %@",
                        formatByteCount(candidateBytes));
    if (progress) {
        const std::int64_t current = std::clamp<std::int64_t>(
            progress->processed + 1, 1, std::max<std::int64_t>(1, progress->total));
        state.title = Lf("residual.side_panel.clean_button.moving", "Moving %lld of %lld…",
                         static_cast<long long>(current), static_cast<long long>(progress->total));
        state.enabled = false;
        state.toolTip = progress->currentName;
        return state;
    }
    state.title =
        Lpf("residual.side_panel.clean_button.title", candidateCount, "Clean %lld Resource",
            "Clean %lld Resources", static_cast<long long>(candidateCount));
    state.enabled = candidateCount > 0;
    state.toolTip =
        state.enabled ? L("residual.side_panel.clean_button.help.available",
                          "Move recommended residual resources to Trash. They remain recoverable.")
                      : L("residual.side_panel.clean_button.help.empty", "No cleanable items");
    return state;
}

std::string emptyDetailPromptText() {
    return L("residual.side_panel.empty_detail", "Hover or click any particle\nto view details");
}

RadarCleanAlertTexts cleanAlertTexts(const RadarTrashConfirmation& confirmation) {
    return {confirmation.question(),
            L("residual.clean.confirm.detail", "They remain recoverable from the Trash."),
            L("common.cancel", "Cancel"), L("common.move_to_trash", "Move to Trash")};
}

// ---- Inspector

std::string inspectorTitle(const Particle& particle) {
    return std::visit(
        [](const auto& payload) -> std::string {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, Particle::AppPayload>)
                return payload.appName;
            else if constexpr (std::is_same_v<T, Particle::CategoryPayload>)
                return localizedName(payload.kind);
            else
                return payload.displayName;
        },
        particle.kind);
}

std::string inspectorSubtitle(const Particle& particle) {
    return std::visit(
        [](const auto& payload) -> std::string {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, Particle::AppPayload>) {
                return payload.bundleID + "  \u00B7  " + formatByteCount(payload.totalSize);
            } else if constexpr (std::is_same_v<T, Particle::CategoryPayload>) {
                return Lf("residual.inspector.subtitle.category", "Resources: %@ · %@",
                          localizedDecimal(payload.count), formatByteCount(payload.totalSize));
            } else if constexpr (std::is_same_v<T, Particle::ResourcePayload>) {
                if (payload.enumeratedChildren >= 1)
                    return Lpf("residual.inspector.subtitle.resource_with_children",
                               payload.enumeratedChildren, "%@ · %@ · %lld child item",
                               "%@ · %@ · %lld child items", radarName(payload.kind),
                               formatByteCount(payload.size),
                               static_cast<long long>(payload.enumeratedChildren));
                return Lf("residual.inspector.subtitle.resource", "%@ · %@",
                          radarName(payload.kind), formatByteCount(payload.size));
            } else {
                return Lf("residual.inspector.subtitle.file", "%@ · %@", radarName(payload.kind),
                          formatByteCount(payload.size));
            }
        },
        particle.kind);
}

std::optional<platform::FileURL> inspectorItemURL(const Particle& particle) {
    if (const auto* resource = particle.resource())
        return resource->url;
    if (const auto* file = particle.file())
        return file->url;
    return std::nullopt;
}

std::vector<InspectorSection> inspectorSections(const Particle& particle, bool isFolder) {
    using S = InspectorSection;
    if (particle.isApp())
        return {S::appExplanation, S::recommendation};
    if (particle.isCategory())
        return {S::categoryExplanation, S::recommendation};
    std::vector<S> sections{S::location, S::info, S::actions};
    if (isFolder)
        sections.push_back(S::contents);
    sections.push_back(S::recommendation);
    return sections;
}

std::string inspectorSectionTitle(InspectorSection section) {
    switch (section) {
        case InspectorSection::location:
            return L("residual.inspector.section.location", "Location");
        case InspectorSection::info:
            return L("residual.inspector.section.info", "Info");
        case InspectorSection::actions:
            return L("residual.inspector.section.actions", "Actions");
        case InspectorSection::contents:
            return L("residual.inspector.section.contents", "Contents");
        case InspectorSection::recommendation:
            return L("residual.inspector.section.recommendation", "Recommendation");
        case InspectorSection::categoryExplanation:
        case InspectorSection::appExplanation:
            break;
    }
    return {};
}

std::string inspectorAppExplanation() {
    return L("residual.inspector.app_explainer",
             "The app node is the object you dropped for analysis. Related files, caches, and "
             "Login Items radiate from here.");
}

std::string inspectorLocationText(const platform::FileURL& item) {
    return abbreviateHomePath(item.deletingLastPathComponent().path());
}

std::string inspectorDateText(platform::WallTime time) {
    static const platform::LocalDateFormatter formatter =
        platform::LocalDateFormatter::fromSkeleton("yMd jmm");
    return formatter.format(time);
}

std::vector<RadarMetadataRow> inspectorMetadataRows(
    const Particle& particle, const std::optional<RadarInspectorDetails>& details) {
    std::vector<RadarMetadataRow> rows;
    AppResource::Kind kind = AppResource::Kind::other;
    std::int64_t size = 0;
    bool privileged = false;
    if (const auto* resource = particle.resource()) {
        kind = resource->kind;
        size = resource->size;
        privileged = resource->requiresPrivilege;
    } else if (const auto* file = particle.file()) {
        kind = file->kind;
        size = file->size;
        privileged = file->requiresPrivilege;
    } else {
        return rows;
    }
    rows.push_back({L("residual.inspector.metadata.kind", "Type"), radarName(kind)});
    rows.push_back({L("residual.inspector.metadata.size", "Size"), formatByteCount(size)});
    if (details) {
        if (details->created)
            rows.push_back({L("residual.inspector.metadata.created", "Created"),
                            inspectorDateText(*details->created)});
        if (details->modified)
            rows.push_back({L("residual.inspector.metadata.modified", "Modified"),
                            inspectorDateText(*details->modified)});
        if (details->owner)
            rows.push_back({L("residual.inspector.metadata.owner", "Owner"), *details->owner});
    }
    if (privileged)
        rows.push_back(
            {L("residual.inspector.metadata.permission", "Permissions"),
             L("residual.inspector.metadata.permission.system_protected", "System protected"),
             true});
    return rows;
}

std::string contentsEmptyText() {
    return L("residual.inspector.contents.empty_or_unreadable",
             "(Empty directory or no read permission)");
}

std::string topChildrenLimitText() {
    return L("residual.inspector.contents.top_children_limit",
             "Only the top 12 largest child items are shown.");
}

std::string recommendationSymbol(RadarRecommendation recommendation) {
    switch (recommendation) {
        case RadarRecommendation::clean:
            return "sparkles";
        case RadarRecommendation::review:
            return "exclamationmark.circle";
        case RadarRecommendation::keep:
            break;
    }
    return "lock";
}

RadarActionState moveToTrashActionState(ResidualRadarViewModel::SingleTrashBlock block,
                                        bool moving) {
    RadarActionState state;
    state.toolTip = L("common.move_to_trash", "Move to Trash");
    if (block != ResidualRadarViewModel::SingleTrashBlock::none) {
        state.enabled = false;
        state.opacity = 0.4;
        state.toolTip = radarSingleTrashBlockText(block);
    } else if (moving) {
        state.enabled = false;
    }
    return state;
}

namespace {

// Extensions of what a desktop, a runtime or an installer would run when handed the file,
// lower-cased: launchers and scripts, programs of other systems, packages and installers,
// code archives and application bundles.
const std::unordered_set<std::string>& runnableExtensions() {
    static const std::unordered_set<std::string> extensions{
        // launchers and shell scripts
        "desktop", "sh", "bash", "zsh", "csh", "tcsh", "ksh", "fish", "command", "tool", "run",
        // scripts of interpreters a desktop may hand them to
        "py", "pyc", "pyw", "pl", "rb", "php", "lua", "tcl", "js", "mjs", "cjs", "jse", "vbs",
        "vbe", "wsf", "wsh", "ps1", "psm1", "applescript", "scpt", "scptd", "workflow", "action",
        // programs and installers of other systems
        "exe", "com", "bat", "cmd", "msi", "msp", "scr", "pif", "cpl", "hta", "lnk", "reg",
        "appimage", "bin", "elf", "out", "deb", "rpm", "apk", "snap", "flatpak", "flatpakref",
        "pkg", "mpkg", "dmg", "app", "prefpane", "plugin", "kext",
        // code archives, and what asks a runtime or a terminal to start code
        "jar", "war", "ear", "jnlp", "xpi", "crx", "terminal", "class"};
    return extensions;
}

// Whether a file's first bytes are those of a script or a program: "#!", an ELF, a PE
// ("MZ") or a Mach-O header.
bool startsLikeARunnable(std::string_view head) {
    if (head.starts_with("#!") ||
        head.starts_with("\x7f"
                         "ELF") ||
        head.starts_with("MZ"))
        return true;
    static constexpr std::string_view kMachO[] = {"\xfe\xed\xfa\xce", "\xce\xfa\xed\xfe",
                                                  "\xfe\xed\xfa\xcf", "\xcf\xfa\xed\xfe",
                                                  "\xca\xfe\xba\xbe"};
    return std::any_of(std::begin(kMachO), std::end(kMachO),
                       [&](std::string_view magic) { return head.starts_with(magic); });
}

// The kinds of file Open hands to the desktop. The desktop picks a handler by name and
// by content, so a file opens only when both agree on one of these: plain text that
// carries no markup and no launcher, or an image whose bytes are of its format. Pages
// and vector images (which carry script), launchers under any name, and everything not
// named here go to the file manager.
enum class Passive { text, propertyList, png, jpeg, gif, bmp, webp, tiff };

const std::unordered_map<std::string, Passive>& passiveExtensions() {
    static const std::unordered_map<std::string, Passive> extensions{
        {"txt", Passive::text},  {"text", Passive::text},          {"log", Passive::text},
        {"md", Passive::text},   {"csv", Passive::text},           {"tsv", Passive::text},
        {"json", Passive::text}, {"yaml", Passive::text},          {"yml", Passive::text},
        {"toml", Passive::text}, {"ini", Passive::text},           {"conf", Passive::text},
        {"cfg", Passive::text},  {"plist", Passive::propertyList}, {"png", Passive::png},
        {"jpg", Passive::jpeg},  {"jpeg", Passive::jpeg},          {"gif", Passive::gif},
        {"bmp", Passive::bmp},   {"webp", Passive::webp},          {"tif", Passive::tiff},
        {"tiff", Passive::tiff},
    };
    return extensions;
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// What a desktop's content sniffing takes for a launcher or a page, wherever the name
// says otherwise: a page is sniffed from a tag anywhere in its first bytes, and a page
// is plain text's subclass, so any tag at all makes it no plain text.
bool carriesLauncherOrMarkup(std::string_view head) {
    if (contains(head, "[Desktop Entry]") || contains(head, "[KDE Desktop Entry]") ||
        contains(head, std::string_view("\0", 1)))
        return true;
    for (std::size_t at = head.find('<'); at != std::string_view::npos && at + 1 < head.size();
         at = head.find('<', at + 1)) {
        const char next = head[at + 1];
        if ((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') || next == '!' ||
            next == '?' || next == '/')
            return true;
    }
    return false;
}

bool looksLike(Passive kind, std::string_view head) {
    switch (kind) {
        case Passive::text:
            return !carriesLauncherOrMarkup(head);
        case Passive::propertyList: {
            if (head.starts_with("bplist"))
                return true;
            // An XML property list, and nothing a browser would run.
            const std::string lowered = platform::lowercased(std::string(head));
            return contains(head, "<plist") && !contains(lowered, "<script") &&
                   !contains(lowered, "xhtml") && !contains(lowered, "<html") &&
                   !contains(lowered, "<svg") && !contains(head, "[Desktop Entry]");
        }
        case Passive::png:
            return head.starts_with("\x89PNG\r\n\x1a\n");
        case Passive::jpeg:
            return head.starts_with("\xff\xd8\xff");
        case Passive::gif:
            return head.starts_with("GIF87a") || head.starts_with("GIF89a");
        case Passive::bmp:
            return head.starts_with("BM");
        case Passive::webp:
            return head.size() >= 12 && head.starts_with("RIFF") && head.substr(8, 4) == "WEBP";
        case Passive::tiff:
            return head.starts_with(std::string_view("II*\0", 4)) ||
                   head.starts_with(std::string_view("MM\0*", 4));
    }
    return false;
}

}  // namespace

bool opensInFileManagerInstead(const std::string& path, bool isRegularFile, bool isExecutable,
                               std::string_view head) {
    // The last extension is the one a desktop goes by: "notes.sh.txt" is text, and
    // "x.desktop." has none.
    const std::string extension = platform::lowercased(platform::FileURL(path).pathExtension());
    if (!isRegularFile) {
        // A folder opens in the file manager anyway, unless it is a bundle or a package.
        return runnableExtensions().contains(extension);
    }
    if (isExecutable || startsLikeARunnable(head))
        return true;
    const auto& passive = passiveExtensions();
    const auto found = passive.find(extension);
    return found == passive.end() || !looksLike(found->second, head);
}

bool opensInFileManagerInstead(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return true;  // what it is cannot be told; showing it is safe
    if (S_ISDIR(status.st_mode))
        return opensInFileManagerInstead(path, false, false);
    if (!S_ISREG(status.st_mode))
        return true;  // a pipe, socket or device is nothing to open
    const bool executable = (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
    // Never blocking on what is no regular file by the time it is opened.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return true;
    char bytes[kOpenSniffBytes] = {};
    struct stat opened {};
    ssize_t read = -1;
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode))
        read = ::read(fd, bytes, sizeof bytes);
    ::close(fd);
    if (read < 0)
        return true;
    return opensInFileManagerInstead(path, true, executable,
                                     std::string_view(bytes, static_cast<std::size_t>(read)));
}

}  // namespace brivane
