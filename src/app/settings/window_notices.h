// The window's notices outside any page: what a check for updates found (an alert for
// each finished check that has something to say, updateCheckNotice, with "View Release
// Notes" when the release has a page that may be opened; a newer alert replaces one still
// open), and start-up's one notice about files it set aside or a store it could not open.
#pragma once

#include <functional>
#include <string>

class QWidget;

class QMessageBox;

namespace brivane {
class Updater;
struct StartupNotice;
}  // namespace brivane

namespace brivane::settings {

// Lives as long as `window`. `openURL` opens the release notes (the desktop's opener when
// empty); `runningVersion` is the short version the texts name.
void installUpdateCheckNotices(QWidget* window, Updater& updater, std::string runningVersion,
                               std::function<bool(const std::string&)> openURL = {});

// The start-up notice, window-modal over `window`, with one "OK".
QMessageBox* showStartupNotice(QWidget* window, const StartupNotice& notice);

}  // namespace brivane::settings
