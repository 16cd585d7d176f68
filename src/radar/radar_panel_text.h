// The words and states of the radar's side panel and inspector as plain functions of the
// view model's values: the summary's header, distribution and rows, the last clean's
// line, the clean button, and the inspector's title, subtitle, sections, location,
// information rows, contents note and actions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/file_url.h"
#include "platform/fs/file_to_open.h"
#include "platform/system/content_types.h"
#include "radar/particle.h"
#include "radar/radar_inspector_details.h"
#include "radar/residual_radar_view_model.h"

namespace brivane {

// ---- Side panel

// "Found %lld residual items": the resources, plus the real files once there are any.
std::string sidePanelHeaderText(std::int64_t fileCount, std::int64_t resourceCount);
// "Categories: 3 / Related resources: 1,234".
std::string sidePanelDistributionText(std::int64_t categoryCount, std::int64_t resourceCount);

struct RadarRecommendationRow {
    RadarRecommendation recommendation = RadarRecommendation::clean;
    std::string label;
    std::string count;  // grouped
    bool operator==(const RadarRecommendationRow&) const = default;
};
// Clean and review always; keep only from 1.
std::vector<RadarRecommendationRow> recommendationRows(std::int64_t cleanCount,
                                                       std::int64_t reviewCount,
                                                       std::int64_t keepCount);

// The line under the rows after a clean that moved something; none before.
std::optional<std::string> lastCleanedStatusText(std::int64_t lastCleanedCount, bool dryRun);

// Above the last clean's failures: "Not moved: 2".
std::string trashFailuresTitle(std::int64_t count);

struct RadarCleanButtonState {
    std::string title;
    std::string subtitle;
    std::string toolTip;
    bool enabled = false;
    bool operator==(const RadarCleanButtonState&) const = default;
};
// Counts what will move; while a clean runs, its progress, and disabled.
RadarCleanButtonState cleanButtonState(std::int64_t candidateCount, std::int64_t candidateBytes,
                                       const std::optional<RadarTrashProgress>& progress);

std::string emptyDetailPromptText();

// The clean's question: Cancel, and Move to Trash as the default.
struct RadarCleanAlertTexts {
    std::string title;
    std::string message;
    std::string cancel;
    std::string confirm;
};
RadarCleanAlertTexts cleanAlertTexts(const RadarTrashConfirmation& confirmation);

// ---- Inspector

std::string inspectorTitle(const Particle& particle);
std::string inspectorSubtitle(const Particle& particle);
// The item of a resource or file; none for the application and categories.
std::optional<platform::FileURL> inspectorItemURL(const Particle& particle);

enum class InspectorSection {
    location,
    info,
    actions,
    contents,
    categoryExplanation,
    appExplanation,
    recommendation,
};
// In order; the contents only for a folder.
std::vector<InspectorSection> inspectorSections(const Particle& particle, bool isFolder);
std::string inspectorSectionTitle(InspectorSection section);
std::string inspectorAppExplanation();

// The folder holding the item, with the home written "~".
std::string inspectorLocationText(const platform::FileURL& item);

struct RadarMetadataRow {
    std::string label;
    std::string value;
    bool systemProtected = false;  // drawn in orange
    bool operator==(const RadarMetadataRow&) const = default;
};
// Type and Size from the particle; dates and owner once loaded and readable;
// Permissions for a privileged item.
std::vector<RadarMetadataRow> inspectorMetadataRows(
    const Particle& particle, const std::optional<RadarInspectorDetails>& details);
// Short date and short time in the user's locale.
std::string inspectorDateText(platform::WallTime time);

// Whether the note that only the largest children are listed follows the list.
inline bool showsTopChildrenNote(std::size_t listed) {
    return listed >= static_cast<std::size_t>(kInspectorChildLimit);
}
std::string contentsEmptyText();
std::string topChildrenLimitText();

std::string recommendationSymbol(RadarRecommendation recommendation);

struct RadarActionState {
    bool enabled = true;
    double opacity = 1;
    std::string toolTip;
    bool operator==(const RadarActionState&) const = default;
};
RadarActionState moveToTrashActionState(ResidualRadarViewModel::SingleTrashBlock block,
                                        bool moving);

// Open never runs anything. It decides by the types the desktop gives the item (the
// shared MIME-info database, by name and by content, as the desktop's opener does): a
// file opens only when every type its name may have and the type of its bytes are
// passive, a name without a type included (its bytes then decide alone); a property list
// only when it parses as one and its types are a property list's. A folder opens unless
// it is a bundle or a package. A program by its mode, its first bytes or its extension on
// any system, anything else (a launcher, a page, a script, a document that can carry
// script, an unknown type) and what cannot be read go to the file manager instead. A link is judged
// by the file it leads to, and what opens is the file that was judged, held from the check on.
struct RadarOpenFacts {
    // The name the desktop goes by: that of the file itself, after every link.
    std::string name;
    platform::FileToOpen::Kind kind = platform::FileToOpen::Kind::other;
    bool executable = false;
    // A regular file's first bytes, as many as the content rules read.
    std::string head;
    // Set for a name ending in ".plist" whose whole file parses as a property list.
    bool parsesAsPropertyList = false;
};

// Plain text of the kinds editors show as text, raster images, and empty files.
bool isPassiveContentType(std::string_view type);

bool opensInFileManagerInstead(const RadarOpenFacts& facts, const platform::ContentTypes& types);

// Holds the item, decides, and gives the path to hand to the desktop: the held file's own,
// kept held while the desktop opens it. None when the item goes to the file manager.
std::optional<std::string> radarOpenTarget(
    const std::string& path,
    const platform::ContentTypes& types = platform::ContentTypes::desktop());
// Whether radarOpenTarget shows `path` in the file manager instead.
bool opensInFileManagerInstead(const std::string& path);

}  // namespace brivane
