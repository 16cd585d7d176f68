/*
 * Turns radar results into what the side panel and the inspector show: localized texts, the rows
 * and sections for a particle, and the state of the buttons, with the particle's payload type
 * choosing the wording. The second half decides whether an item is handed to a desktop opener or
 * shown in the file manager instead. There radarOpenTarget() holds the item and gathers its name,
 * kind, mode and first bytes, opensInFileManagerInstead() judges those facts, and a path to open
 * comes back only when the answer is no.
 */
#include "radar/radar_panel_text.h"

#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <unordered_set>

#include "platform/plist/plist.h"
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

// With files present the count is the sum, so 3 files and 4 resources read as 7 items. Without
// them a separate key is used, so a translation can word the two cases differently.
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

// The clean and review rows are there even at zero; the keep row appears only from 1 up, and comes
// last.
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

// A count below 1 gives no line at all, rather than a text about zero resources.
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
        // The number shown is the item in progress, one more than those processed: 0 of 5 done
        // reads 1 of 5, and 5 of 5 done stays at 5. The upper bound is raised to at least 1
        // because std::clamp is undefined when it lies below the lower one, as a total of 0 would
        // make it.
        const std::int64_t current = std::clamp<std::int64_t>(
            progress->processed + 1, 1, std::max<std::int64_t>(1, progress->total));
        state.title = Lf("residual.side_panel.clean_button.moving", "Moving %lld of %lld…",
                         static_cast<long long>(current), static_cast<long long>(progress->total));
        // While a move runs the button is disabled whatever the candidate count, and the early
        // return keeps the lines below from replacing this title and tool tip.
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
    // The last branch serves both resources and files through their displayName; a new payload
    // type without that field would fail to compile here.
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
    // The branch is chosen at compile time for each payload type, so it may use fields the other
    // payloads lack. Files are what reaches the final one.
    return std::visit(
        [](const auto& payload) -> std::string {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, Particle::AppPayload>) {
                return payload.bundleID + "  \u00B7  " + formatByteCount(payload.totalSize);
            } else if constexpr (std::is_same_v<T, Particle::CategoryPayload>) {
                return Lf("residual.inspector.subtitle.category", "Resources: %@ · %@",
                          localizedDecimal(payload.count), formatByteCount(payload.totalSize));
            } else if constexpr (std::is_same_v<T, Particle::ResourcePayload>) {
                // The child count is named only from 1 up. It also picks the singular or plural
                // form, so it is passed twice: as the count and as the last format argument.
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

// Only resource and file particles yield a URL; for an app or a category the caller gets none.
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
    // The order here is the order returned: a folder gets location, info, actions, contents and
    // recommendation, a plain file the same without contents. isFolder has no effect on app and
    // category particles, which returned above.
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
        // The two explanation sections have no title and leave the switch for the empty string. As
        // there is no default label, a compiler that warns about unhandled enumerators points here
        // when a section is added.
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

// Names the folder that holds the item, not the item: for /a/b.txt the path before shortening is
// /a.
std::string inspectorLocationText(const platform::FileURL& item) {
    return abbreviateHomePath(item.deletingLastPathComponent().path());
}

std::string inspectorDateText(platform::WallTime time) {
    // Built on the first call and reused by later ones. In the skeleton, j asks for the hour cycle
    // the locale prefers, so the clock may be 12 or 24 hours.
    static const platform::LocalDateFormatter formatter =
        platform::LocalDateFormatter::fromSkeleton("yMd jmm");
    return formatter.format(time);
}

// Type and size come from the particle, so they are there before the details have loaded. Dates
// and owner are added one by one as far as they were read: with only the modification time known,
// the rows are type, size and modified. An app or category particle gets no rows.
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
    // The 12 is part of the text, so this string and its translations have to change together with
    // kInspectorChildLimit.
    return L("residual.inspector.contents.top_children_limit",
             "Only the top 12 largest child items are shown.");
}

// Keep leaves the switch and gets the lock, which is also the result for a value outside the
// enumeration.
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
    // A block outranks a running move: it fades the button to 0.4 and puts its reason in the tool
    // tip, while a move only disables the button and leaves the rest as it was.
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

// A property list may be read whole to tell whether it parses; a larger one is shown.
constexpr std::size_t kLargestPropertyListToParse = 16 * 1024 * 1024;

// Extensions of what a desktop, a runtime or an installer would run when handed the file
// or folder, lower-cased, whatever type the desktop here gives it: launchers and scripts
// (of the system the bundles come from too), programs of other systems, packages and
// installers, code archives and application bundles.
const std::unordered_set<std::string>& runnableExtensions() {
    // Looked up with an extension that is already lower-cased and has no dot, so an entry written
    // "EXE" or ".exe" would match nothing.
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

const std::unordered_set<std::string_view>& passiveTypes() {
    // The views point at string literals, which live as long as the program. Matching is exact, so
    // a type with parameters, such as "text/plain; charset=utf-8", is not found.
    static const std::unordered_set<std::string_view> types{"text/plain",
                                                            "text/x-log",
                                                            "text/csv",
                                                            "text/tab-separated-values",
                                                            "application/json",
                                                            "application/schema+json",
                                                            "application/x-yaml",
                                                            "application/toml",
                                                            "image/png",
                                                            "image/jpeg",
                                                            "image/gif",
                                                            "image/bmp",
                                                            "image/webp",
                                                            "image/tiff",
                                                            "image/vnd.microsoft.icon",
                                                            "application/x-zerosize"};
    return types;
}

// What a property list's bytes are typed by: XML, a binary stream, or the old text form.
bool isPropertyListContentType(std::string_view type) {
    // Wider than the passive set by XML and raw bytes. The caller pairs it with a successful parse
    // and a plain prolog, so it must not stand in for isPassiveContentType() elsewhere.
    return type == "application/xml" || type == "text/xml" || type == "application/octet-stream" ||
           isPassiveContentType(type);
}

bool isPropertyListName(const std::string& name) {
    // Letter case does not matter: "Info.PLIST" counts as well.
    return platform::lowercased(platform::FileURL(name).pathExtension()) == "plist";
}

// Before its root element an XML property list holds only the declaration, its document
// type without an internal subset, comments and white space: no style sheet instruction
// an XML viewer would follow to a program.
bool hasPlainPropertyListProlog(std::string_view head) {
    // A binary list has no prolog to walk through.
    if (head.starts_with("bplist"))
        return true;
    if (head.starts_with("\xef\xbb\xbf"))
        head.remove_prefix(3);
    const std::size_t root = head.find("<plist");
    // Without a root element in the head, a single "<" is enough to refuse: the head may end
    // before "<plist", or the bytes may be some other markup.
    if (root == std::string_view::npos)
        return head.find('<') == std::string_view::npos;  // the old text form
    std::string_view prolog = head.substr(0, root);
    // The space matters, as "<?xml-stylesheet" must not pass for the declaration. It is accepted
    // only as the very first thing; after a blank line the loop below refuses it.
    if (prolog.starts_with("<?xml ")) {
        const std::size_t end = prolog.find("?>");
        if (end == std::string_view::npos)
            return false;
        prolog.remove_prefix(end + 2);
    }
    // Each pass drops at least one character or returns, so the loop ends. Whatever matches no
    // branch, such as another processing instruction or stray text, is refused.
    while (!prolog.empty()) {
        if (prolog.front() == ' ' || prolog.front() == '\t' || prolog.front() == '\r' ||
            prolog.front() == '\n') {
            prolog.remove_prefix(1);
        } else if (prolog.starts_with("<!--")) {
            // A comment that itself contains "<plist" is refused too: the prolog was cut at that
            // word, so the closing "-->" lies outside it.
            const std::size_t end = prolog.find("-->");
            if (end == std::string_view::npos)
                return false;
            prolog.remove_prefix(end + 3);
        } else if (prolog.starts_with("<!DOCTYPE plist")) {
            // An internal subset opens its bracket ahead of the first ">", even when that ">" only
            // closes a declaration inside the subset, so searching up to there finds it.
            const std::size_t end = prolog.find('>');
            if (end == std::string_view::npos ||
                prolog.substr(0, end).find('[') != std::string_view::npos)
                return false;
            prolog.remove_prefix(end + 1);
        } else {
            return false;
        }
    }
    return true;
}

// A launcher's or a link's header anywhere in the first bytes: some openers sniff further
// than the database's rules do.
bool carriesALauncher(std::string_view head) {
    // "[Desktop Action" is left open because the action's name comes before the closing bracket.
    for (std::string_view header :
         {"[Desktop Entry]", "[Desktop Action", "[KDE Desktop Entry]", "[InternetShortcut]"})
        if (head.find(header) != std::string_view::npos)
            return true;
    return false;
}

// A script or a program by its first bytes, whatever the database makes of them: "#!"
// (after a byte-order mark too), an ELF, a PE ("MZ") or a Mach-O header.
bool startsLikeARunnable(std::string_view head) {
    if (head.starts_with("\xef\xbb\xbf"))
        head.remove_prefix(3);
    // The ELF mark is split into two literals because a hex escape takes in every hex digit that
    // follows it, and the E would be read as part of the number.
    if (head.starts_with("#!") ||
        head.starts_with("\x7f"
                         "ELF") ||
        head.starts_with("MZ"))
        return true;
    // None of the five holds a zero byte, so each view built from its literal has the full four
    // bytes. The last one also begins Java class files, which are therefore caught as well.
    static constexpr std::string_view kMachO[] = {"\xfe\xed\xfa\xce", "\xce\xfa\xed\xfe",
                                                  "\xfe\xed\xfa\xcf", "\xcf\xfa\xed\xfe",
                                                  "\xca\xfe\xba\xbe"};
    return std::any_of(std::begin(kMachO), std::end(kMachO),
                       [&](std::string_view magic) { return head.starts_with(magic); });
}

}  // namespace

bool isPassiveContentType(std::string_view type) {
    return passiveTypes().contains(type);
}

// Judges only the facts handed in. A regular "notes.txt" without execute permission, whose guesses
// are all text/plain and whose head shows no launcher or program mark, gives false; the same file
// with execute permission gives true before its type is even guessed.
bool opensInFileManagerInstead(const RadarOpenFacts& facts, const platform::ContentTypes& types) {
    using Kind = platform::FileToOpen::Kind;
    // The last extension is the one a desktop goes by: "x.app." has none.
    const std::string extension =
        platform::lowercased(platform::FileURL(facts.name).pathExtension());
    // A folder is judged by its extension alone: "Tool.app" gives true, "Caches" gives false.
    if (facts.kind == Kind::folder)
        return runnableExtensions().contains(extension);
    // Kinds other than folder and regular file end here, and so does a file with a single runnable
    // sign. The type guess below is made only for what is left.
    if (facts.kind != Kind::regularFile || facts.executable ||
        runnableExtensions().contains(extension) || startsLikeARunnable(facts.head) ||
        carriesALauncher(facts.head))
        return true;
    const platform::ContentTypeGuess guess = types.guess(facts.name, facts.head);
    if (isPropertyListName(facts.name)) {
        // XML is not in the passive set, so a property list has its own tests and must pass all
        // four. std::all_of is true for an empty byName, so a name without known types leaves the
        // decision to the other tests, here and in the last return.
        return !facts.parsesAsPropertyList || !hasPlainPropertyListProlog(facts.head) ||
               !isPropertyListContentType(guess.byContent) ||
               !std::all_of(guess.byName.begin(), guess.byName.end(), isPropertyListContentType);
    }
    // Whichever the opener goes by, name or bytes, it must be passive.
    return !isPassiveContentType(guess.byContent) ||
           !std::all_of(guess.byName.begin(), guess.byName.end(), isPassiveContentType) ||
           !isPassiveContentType(guess.chosen);
}

std::optional<std::string> radarOpenTarget(const std::string& path,
                                           const platform::ContentTypes& types) {
    // The facts below are read through this one held object, and the path returned at the end is
    // its own, not the caller's.
    std::optional<platform::FileToOpen> held = platform::FileToOpen::hold(path);
    if (!held)
        return std::nullopt;  // what it is cannot be told; showing it is safe
    RadarOpenFacts facts;
    // The name judged comes from the resolved path, which need not end like the path passed in.
    facts.name = platform::FileURL(held->resolvedPath()).lastPathComponent();
    facts.kind = held->kind();
    if (facts.kind == platform::FileToOpen::Kind::regularFile) {
        // One of the three bits is enough: mode 0644 has none of them, while 0744 and 0755 both
        // count as executable.
        facts.executable = (held->mode() & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
        // The same bytes serve the type guess, the launcher and program checks and the prolog
        // test, so none of these sees further than sniffLength().
        facts.head = held->head(types.sniffLength());
        if (isPropertyListName(facts.name)) {
            // The whole file is read only under a property list's name, up to 16 MiB. When no
            // contents come back, the flag keeps its initial value.
            if (const auto whole = held->contents(kLargestPropertyListToParse)) {
                // The parsed value is dropped, as only success matters. Malformed input shows as
                // an exception, which must not leave this function but becomes a plain false.
                try {
                    (void)platform::parsePropertyList(*whole);
                    facts.parsesAsPropertyList = true;
                } catch (const std::exception&) {
                    facts.parsesAsPropertyList = false;
                }
            }
        }
    }
    if (opensInFileManagerInstead(facts, types))
        return std::nullopt;
    // The path is copied out before the move, because `held` must not be used after it. The hold
    // itself passes to keepHeldWhileOpening() instead of ending with this function.
    std::string target = held->heldPath();
    platform::keepHeldWhileOpening(std::move(*held));
    return target;
}

// Does the whole work of radarOpenTarget() for a yes or no: the disk is read, and an item that can
// be opened is passed to keepHeldWhileOpening() here too.
bool opensInFileManagerInstead(const std::string& path) {
    return !radarOpenTarget(path).has_value();
}

}  // namespace brivane
