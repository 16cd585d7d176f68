// What the preferences page asks of the desktop: the clipboard, showing a file selected
// in the file manager, and the save panel (opened without a nested event loop; the chosen
// path arrives through the callback, none when the user cancels).
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "platform/qt/file_revealer.h"

class QWidget;

namespace brivane::settings {

void copyTextToClipboard(const std::string& text);

// Showing a file in the file manager: the one asynchronous revealer of the platform.
using platform::qt::revealInFileManager;

struct SavePanelRequest {
    QString suggestedFileName;
    QString message;
};
using SavePathProvider = std::function<void(QWidget* parent, const SavePanelRequest& request,
                                            std::function<void(std::optional<std::string>)>)>;

// A plain-text save dialog over `parent`.
SavePathProvider fileDialogSavePathProvider();

}  // namespace brivane::settings
