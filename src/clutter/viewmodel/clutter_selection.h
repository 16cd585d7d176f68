// Which clutter findings belong together, and which of a group each selection rule
// picks for removal.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "clutter/model/clutter_file_item.h"
#include "clutter/viewmodel/clutter_vocabulary.h"
#include "platform/core/file_url.h"

namespace brivane {

// The engine's group ("dup-<id>", ...) when the item has one; otherwise a duplicate's
// name key, a lone image's own path, or the category of the rest.
std::string groupKey(const ClutterFileItem& item);
// The file name without copy marks ("Report (2).pdf" -> "report.pdf").
std::string duplicateNameKey(const platform::FileURL& url);

// Groups in the order their first item comes; each group in input order.
using ClutterItemGroups = std::vector<std::pair<std::string, std::vector<ClutterFileItem>>>;
ClutterItemGroups groupItemsByKey(const std::vector<ClutterFileItem>& items);

// What the smart rule selects in one group: in a suspicious group every copy but the
// one to keep, elsewhere what the engine marked.
std::vector<platform::FileURL> smartSelectionURLs(const std::vector<ClutterFileItem>& items);
// The one member of a group the smart rule leaves unselected; none when it leaves none or
// more than one.
std::optional<platform::FileURL> smartKeptURL(const std::vector<ClutterFileItem>& items);

// What `rule` selects in one group. The newest/oldest rules treat a group as copies of
// one file only when the engine grouped it, or, for duplicates grouped by name alone,
// when every member has the same size: similar names ("Invoice 2024.pdf",
// "invoice.pdf") or a shared category do not make copies, so such a group gets
// nothing selected.
std::vector<platform::FileURL> ruleSelectionURLs(ClutterAutoSelectionRule rule,
                                                 const std::vector<ClutterFileItem>& items);

}  // namespace brivane
