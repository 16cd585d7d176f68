// Alerts opened without a nested event loop: the call returns at once and the chosen
// button arrives later through the callback, so the screen's state stays in its
// controller and nothing runs inside a modal loop.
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
};

struct AlertSpec {
    std::string title;
    std::string message;
    std::vector<AlertButton> buttons;
};

// Shows the alert window-modal over `parent` and returns it; `chosen` gets the index of
// the button pressed (a closed alert counts as its cancel button, or -1 without one).
QPointer<QMessageBox> openAlert(QWidget* parent, const AlertSpec& spec,
                                std::function<void(int chosen)> chosen);

}  // namespace brivane::kit
