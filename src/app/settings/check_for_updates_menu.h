// The "Check for Updates..." item of the application menu, enabled while the updater can
// start a check; and the application menu itself (About, then that item) for a window's
// menu bar.
#pragma once

#include <functional>

class QAction;
class QMenu;
class QMenuBar;

namespace brivane {
class Updater;
}

namespace brivane::settings {

// Added to `menu`. Without an updater the item is there and disabled.
QAction* addCheckForUpdatesItem(QMenu* menu, Updater* updater);

// "Brivane" with "About Brivane" (calling `showAbout`) and, after it, the check item.
QMenu* installApplicationMenu(QMenuBar* menuBar, Updater* updater, std::function<void()> showAbout);

}  // namespace brivane::settings
