// What the cleanup card says and offers for one moment of the removal run: its title,
// the two status lines, the indicator beside them and which buttons show. The card only
// draws this.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "clutter/viewmodel/clutter_cleanup.h"

namespace brivane {

struct ClutterCleanupTexts {
    enum class Indicator { secondsLeft, spinner, checkmark, warning };

    std::string title;
    std::string primaryStatus;
    std::string secondaryStatus;
    // What the items the row names hold: the whole run's during the countdown, what has
    // moved so far once it runs, the groups' own while it asks.
    std::string processedBytes;
    Indicator indicator = Indicator::secondsLeft;
    std::string indicatorText;  // the seconds left ("3 s"), for secondsLeft only

    bool showsLogToggle = false;
    std::string logToggleText;
    bool showsDone = false;
    bool showsStop = false;
    std::string doneText;
    std::string stopText;
    // The question before a run that keeps no copy of some group: Cancel and the
    // destructive "Move All Copies".
    bool showsConfirmation = false;
    std::string cancelText;
    std::string confirmText;

    bool operator==(const ClutterCleanupTexts&) const = default;
};

// How a file name from disk is written into a text; as it is when empty.
using ClutterNameShower = std::function<std::string(const std::string& name)>;

// The question before a removal that would keep no copy of some groups, asked alike by
// the clutter page and by Smart Care: which groups, that no copy would be kept, and the
// bytes of those groups (not of the whole run).
struct ClutterLastCopyQuestion {
    std::string title;
    std::string names;        // "a.pdf, b.png, c.jpg, and 2 more"
    std::string consequence;  // "No copy of these 5 files would be kept"
    std::string bytes;
    std::string cancelText;
    std::string confirmText;  // the destructive "Move All Copies"
    bool operator==(const ClutterLastCopyQuestion&) const = default;
};
ClutterLastCopyQuestion clutterLastCopyQuestion(const std::vector<ClutterLastCopyGroup>& groups,
                                                const ClutterNameShower& showName = {});

ClutterCleanupTexts clutterCleanupTexts(const ClutterCleanupPresentation& presentation,
                                        bool showingLog, const ClutterNameShower& showName = {});

}  // namespace brivane
