// Return and Enter choose a button as Space and a click do, for the controls a user picks
// from the keyboard as well as with the pointer (the sidebar items, the hero button).
#pragma once

class QAbstractButton;
class QKeyEvent;

namespace brivane::kit {

// Clicks `button` for a plain Return or Enter that is not held down; true when it did.
bool clickOnReturn(QAbstractButton& button, const QKeyEvent& event);

}  // namespace brivane::kit
