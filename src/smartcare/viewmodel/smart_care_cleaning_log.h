// What the cleaning log and the cleaning mini card derive from the modules: the rows of
// every module's log in order, the label of a protectively skipped row, the key under
// which a file's type icon is cached, and the size text of the item being processed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "smartcare/any_scanner_module.h"

namespace brivane {

struct CleaningLogRow {
    std::string moduleID;
    SmartCareColor themeColor;
    CleaningLogEntry entry;
};

// Each module's log in order, tagged with the module; nothing sorted or dropped.
std::vector<CleaningLogRow> cleaningLogRows(const std::vector<AnyScannerModulePtr>& modules);

// The skip's detail when it has one, else "Protected".
std::string protectedLabel(const std::optional<std::string>& detail);

// The lower-cased extension; a reserved key (a NUL then "__dir_or_noext") for folders and
// files without one, which no extension can equal.
std::string fileTypeIconKey(const platform::FileURL& url);
std::string folderIconKey();

// The processed item's size for the mini card ("1.5 GB"); none at zero or below.
std::optional<std::string> cleaningItemSizeText(std::int64_t bytes);

}  // namespace brivane
