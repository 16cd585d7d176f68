// The state behind a manager's search field: folded to a magnifier at rest, expanded into
// a text field with focus by a click, folded again when it loses focus while empty. By
// keyboard the folded magnifier is one Tab stop: tabbing onto it, or Space or Return on it,
// opens it as a click does; Escape clears the text first, and in the empty field folds it
// back with the focus kept on the magnifier. The widget draws it and forwards clicks, keys, hover
// and focus; each change names its animation.
#pragma once

#include <optional>
#include <string>

#include "app/core/animation.h"

namespace brivane {

class ManagerSearchFieldState {
  public:
    explicit ManagerSearchFieldState(std::string text = {}) : text_(std::move(text)) {}

    bool isHovering() const { return isHovering_; }
    bool isExpanded() const { return isExpanded_; }
    bool isFocused() const { return isFocused_; }
    // The folded magnifier itself holds keyboard focus.
    bool isControlFocused() const { return isControlFocused_; }
    const std::string& text() const { return text_; }

    // Expanded, else focused, else holding text.
    bool isActive() const { return isExpanded_ || isFocused_ || !text_.empty(); }
    // Folded, the text input is hidden, so the control is the Tab stop; active, the text
    // input is.
    bool isTabStop() const { return !isActive(); }
    // Material, tint and outline: active, under the pointer, or holding keyboard focus.
    bool isLit() const { return isActive() || isHovering_ || isControlFocused_; }

    // A click anywhere on the control: expands it and gives the text input focus.
    void click();
    void setHovering(bool hovering);
    // The text input's focus changed.
    void focusChanged(bool focused);
    // The caller's search text, as typed or as set by the caller; not animated.
    void setText(std::string text);

    // The control itself took keyboard focus. Tabbing onto it opens it as a click does,
    // and so does any focus while active (its text input is showing); other focus, such
    // as the window coming back, leaves it folded with the focus on it. Returns whether
    // the focus goes on to the text input.
    bool controlFocusIn(bool byTabbing);
    void controlFocusOut();
    // Space or Return on the focused control: opens it as a click does. Returns whether
    // the key was taken.
    bool activateKey();
    // Escape in the text input: text is cleared (the field stays open with the focus);
    // an empty field folds back and the control keeps the focus. Returns whether the key
    // was taken.
    bool escape();

    // The animation of the last change, none for a change that is not animated.
    const std::optional<Animation>& lastAnimation() const { return lastAnimation_; }

  private:
    void fold();

    bool isHovering_ = false;
    bool isExpanded_ = false;
    bool isFocused_ = false;
    bool isControlFocused_ = false;
    std::string text_;
    std::optional<Animation> lastAnimation_;
};

}  // namespace brivane
