// Alerts opened without a nested event loop: the call returns at once and the chosen
// button arrives later through the callback, so the screen's state stays in its
// controller and nothing runs inside a modal loop. Title and message are plain text.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

namespace brivane::kit {

struct AlertButton {
    enum class Role { standard, cancel, destructive };
    std::string text;
    Role role = Role::standard;
    // Return presses this button. A destructive button takes Return only when marked so.
    bool isDefault = false;
};

struct AlertSpec {
    std::string title;
    std::string message;
    std::vector<AlertButton> buttons;
};

// The button Return presses: the first one marked default; else the first standard
// button; else the cancel button (so Return never runs a destructive action unasked);
// -1 when there is none of these.
int alertDefaultButton(const std::vector<AlertButton>& buttons);
// The button Escape presses: the first cancel button; else a lone button that is not
// destructive; -1 when there is none (Escape then does nothing).
int alertCancelButton(const std::vector<AlertButton>& buttons);

// Shows the alert window-modal over `parent` and returns it; `chosen` gets the index of
// the button pressed (a closed alert counts as its cancel button, or -1 without one).
QPointer<QMessageBox> openAlert(QWidget* parent, const AlertSpec& spec,
                                std::function<void(int chosen)> chosen);

}  // namespace brivane::kit
