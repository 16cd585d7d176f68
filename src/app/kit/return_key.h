// Return and Enter choose the focused button as Space and a click do, on every screen: one
// filter on the application clicks whatever button holds the keyboard's focus.
#pragma once

class QAbstractButton;
class QApplication;
class QKeyEvent;

namespace brivane::kit {

// Clicks `button` for a plain Return or Enter (the keypad's too) that is not held down
// while the button is enabled; true when it did.
bool clickOnReturn(QAbstractButton& button, const QKeyEvent& event);

// From now on Return and Enter click the focused button anywhere in the application, unless
// the button itself or a screen round it takes the key first (a page whose Return is
// Done, a dialog's default button); a second call changes nothing.
void installReturnKeyClicks(QApplication& application);

}  // namespace brivane::kit
