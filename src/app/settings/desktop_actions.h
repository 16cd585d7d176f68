// What the preferences page asks of the desktop: the clipboard, showing a file selected
// in the file manager, and the save panel (opened without a nested event loop; the chosen
// path arrives through the callback, none when the user cancels).
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace brivane::settings {

void copyTextToClipboard(const std::string& text);

// The file manager's "show items" call on the session bus; without one, the folder
// holding the file opens.
void revealInFileManager(const std::string& path);

struct SavePanelRequest {
    QString suggestedFileName;
    QString message;
};
using SavePathProvider = std::function<void(QWidget* parent, const SavePanelRequest& request,
                                            std::function<void(std::optional<std::string>)>)>;

// A plain-text save dialog over `parent`.
SavePathProvider fileDialogSavePathProvider();

}  // namespace brivane::settings
