// The state behind a manager's search field: folded to a magnifier at rest, expanded into
// a text field with focus by a click, folded again when it loses focus while empty. The
// widget draws it and forwards clicks, hover and focus; each change names its animation.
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
    const std::string& text() const { return text_; }

    // Expanded, else focused, else holding text.
    bool isActive() const { return isExpanded_ || isFocused_ || !text_.empty(); }

    // A click anywhere on the control: expands it and gives the text input focus.
    void click();
    void setHovering(bool hovering);
    // The text input's focus changed.
    void focusChanged(bool focused);
    // The caller's search text, as typed or as set by the caller.
    void setText(std::string text) { text_ = std::move(text); }

    // The animation of the last change, none for a change that is not animated.
    const std::optional<Animation>& lastAnimation() const { return lastAnimation_; }

  private:
    bool isHovering_ = false;
    bool isExpanded_ = false;
    bool isFocused_ = false;
    std::string text_;
    std::optional<Animation> lastAnimation_;
};

}  // namespace brivane
