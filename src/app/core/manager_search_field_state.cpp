/*
 * Moves the search field between folded and open, changing its focus flags and recording the
 * animation in the same call. Clicking, tabbing and the activate key all open it through click();
 * Escape and losing focus while empty both close it through fold().
 */
#include "app/core/manager_search_field_state.h"

namespace brivane {

void ManagerSearchFieldState::click() {
    isExpanded_ = true;
    isFocused_ = true;
    isControlFocused_ = false;
    lastAnimation_ = Animation::springWith(0.32, 0.88);
}

void ManagerSearchFieldState::setHovering(bool hovering) {
    isHovering_ = hovering;
    lastAnimation_ = Animation::easeOut(0.16);
}

void ManagerSearchFieldState::setText(std::string text) {
    text_ = std::move(text);
    lastAnimation_.reset();
}

void ManagerSearchFieldState::fold() {
    isExpanded_ = false;
    lastAnimation_ = Animation::springWith(0.32, 0.9);
}

void ManagerSearchFieldState::focusChanged(bool focused) {
    // No change keeps the animation of the change that caused it (a click, an Escape).
    if (focused == isFocused_) {
        return;
    }
    isFocused_ = focused;
    lastAnimation_.reset();
    // Comes after the reset above, so the fold's spring is the animation left standing.
    if (!focused && text_.empty()) {
        fold();
    }
}

bool ManagerSearchFieldState::controlFocusIn(bool byTabbing) {
    if (isActive()) {
        isControlFocused_ = false;
        return true;
    }
    if (byTabbing) {
        click();
        return true;
    }
    isControlFocused_ = true;
    return false;
}

void ManagerSearchFieldState::controlFocusOut() {
    isControlFocused_ = false;
}

bool ManagerSearchFieldState::activateKey() {
    if (!isControlFocused_) {
        return false;
    }
    click();
    return true;
}

bool ManagerSearchFieldState::escape() {
    // With "abc" typed, the first Escape empties the text, the second folds the field and a third
    // is not taken.
    if (!text_.empty()) {
        text_.clear();
        lastAnimation_.reset();
        return true;
    }
    if (!isActive()) {
        return false;
    }
    // Cleared here first, so a later focusChanged(false) finds no change and keeps the fold's
    // spring.
    isFocused_ = false;
    isControlFocused_ = true;
    fold();
    return true;
}

}  // namespace brivane
