// What start-up tells the user once, when files were set aside or the store could not be
// opened: one notice over the window, naming where each unreadable file was kept. The
// kept files are found on disk, so a start that ended before its notice showed (killed,
// crashed) is told of at the next; the names a notice gave are kept in the settings, so
// none is told of twice.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/core/model_container.h"

namespace brivane::platform {
class UserDefaults;
}

namespace brivane {

struct StartupNotice {
    std::string title;
    std::string message;

    bool operator==(const StartupNotice&) const = default;
};

// The settings key of the kept files' names a notice has told of.
inline constexpr std::string_view kToldKeptFilesKey = "startup.toldKeptFiles";

// What start-up found beside the settings and the store.
struct StartupFindings {
    // Copies kept aside that no notice has named yet, oldest first.
    std::vector<std::string> keptPreferences;
    std::vector<std::string> keptStores;
    // Why the settings file could not be read (it was left as it is).
    std::optional<std::string> preferencesReadFailure;

    bool operator==(const StartupFindings&) const = default;
};

// Looks beside `defaults`' file and the store at `storePath` for kept copies, less those
// an earlier notice named.
StartupFindings findStartupFindings(const platform::UserDefaults& defaults,
                                    const std::string& storePath);

// Once a notice has shown `findings`: their kept copies are named in the settings, with
// the earlier names that are still on disk. False when the settings could not be written
// (the next start names them again).
bool recordStartupNoticeShown(platform::UserDefaults& defaults, const std::string& storePath,
                              const StartupFindings& findings);

// None when the store opened as it was, the settings read well and nothing kept is untold.
std::optional<StartupNotice> startupNotice(const ScanRecordStore& store,
                                           const StartupFindings& findings);

}  // namespace brivane
