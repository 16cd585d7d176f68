/*
 * Flattens the modules' logs into rows in module order, copying each entry with its module's id
 * and colour, and supplies the label, icon key and size text that go with an item.
 */
#include "smartcare/viewmodel/smart_care_cleaning_log.h"

#include "platform/text/localization.h"
#include "platform/text/text.h"
#include "scan/byte_count_format.h"

namespace brivane {

std::vector<CleaningLogRow> cleaningLogRows(const std::vector<AnyScannerModulePtr>& modules) {
    std::vector<CleaningLogRow> rows;
    for (const auto& module : modules) {
        for (const auto& entry : module->cleaningLog()) {
            rows.push_back({module->id(), module->themeColor(), entry});
        }
    }
    return rows;
}

std::string protectedLabel(const std::optional<std::string>& detail) {
    if (detail && !detail->empty()) {
        return *detail;
    }
    return platform::L("smart_care.cleaning_log.protected", "Protected");
}

std::string folderIconKey() {
    // The NUL is added as a counted character because a literal that began with one would be read
    // as an empty C string.
    return std::string(1, '\0') + "__dir_or_noext";
}

std::string fileTypeIconKey(const platform::FileURL& url) {
    const std::string extension = platform::lowercased(url.pathExtension());
    // "Photo.JPG" and "a.jpg" share the key "jpg".
    return extension.empty() ? folderIconKey() : extension;
}

std::optional<std::string> cleaningItemSizeText(std::int64_t bytes) {
    if (bytes <= 0) {
        return std::nullopt;
    }
    return formatByteCount(bytes);
}

}  // namespace brivane
