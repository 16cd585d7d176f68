#include "app/core/startup_notices.h"

#include <vector>

#include "platform/text/localization.h"

namespace brivane {

std::optional<StartupNotice> startupNotice(const ScanRecordStore& store,
                                           const std::optional<std::string>& keptPreferences) {
    std::vector<std::string> paragraphs;
    if (keptPreferences) {
        paragraphs.push_back(platform::Lf(
            "startup.notice.preferences_reset",
            "Your settings could not be read, so they were reset. The old file is kept as %@.",
            *keptPreferences));
    }
    if (store.keptUnreadableStore) {
        paragraphs.push_back(platform::Lf("startup.notice.store_kept",
                                          "Brivane's store of scan records could not be read, "
                                          "so it was set aside. The old file is kept as %@.",
                                          *store.keptUnreadableStore));
    }
    if (store.failure == ModelStoreFailure::noSpace) {
        paragraphs.push_back(platform::L(
            "startup.notice.store_no_space",
            "The disk is full, so Brivane could not create its store of scan records and runs "
            "without it. Once there is free space, the next start makes it."));
    } else if (store.failure) {
        paragraphs.push_back(platform::Lf("startup.notice.store_unavailable",
                                          "Brivane could not open its store of scan records "
                                          "and runs without it: %@",
                                          store.failureDescription));
    }
    if (paragraphs.empty()) {
        return std::nullopt;
    }
    std::string title;
    if (store.failure == ModelStoreFailure::noSpace) {
        title = platform::L("startup.notice.title.no_space", "Your disk is full");
    } else if (keptPreferences && !store.keptUnreadableStore && !store.failure) {
        title = platform::L("startup.notice.title.preferences_reset", "Your settings were reset");
    } else {
        title = platform::L("startup.notice.title.files_unreadable",
                            "Some of Brivane's files could not be read");
    }
    std::string message;
    for (const auto& paragraph : paragraphs) {
        message += (message.empty() ? "" : "\n\n") + paragraph;
    }
    return StartupNotice{std::move(title), std::move(message)};
}

}  // namespace brivane
