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
    std::string processedBytes;  // "0 B" before anything moved
    Indicator indicator = Indicator::secondsLeft;
    std::string indicatorText;  // the seconds left, for secondsLeft only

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

ClutterCleanupTexts clutterCleanupTexts(const ClutterCleanupPresentation& presentation,
                                        bool showingLog, const ClutterNameShower& showName = {});

}  // namespace brivane
