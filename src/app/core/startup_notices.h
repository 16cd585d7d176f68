// What start-up tells the user once, when it had to set files aside or could not open
// its store: one notice over the window, naming where each unreadable file was kept.
#pragma once

#include <optional>
#include <string>

#include "app/core/model_container.h"

namespace brivane {

struct StartupNotice {
    std::string title;
    std::string message;

    bool operator==(const StartupNotice&) const = default;
};

// None when the store opened as it was and the settings read well. `keptPreferences` is
// where an unreadable preferences file was kept.
std::optional<StartupNotice> startupNotice(const ScanRecordStore& store,
                                           const std::optional<std::string>& keptPreferences);

}  // namespace brivane
