#include "app/core/manager_search_field_state.h"

namespace brivane {

void ManagerSearchFieldState::click() {
    isExpanded_ = true;
    isFocused_ = true;
    lastAnimation_ = Animation::springWith(0.32, 0.88);
}

void ManagerSearchFieldState::setHovering(bool hovering) {
    isHovering_ = hovering;
    lastAnimation_ = Animation::easeOut(0.16);
}

void ManagerSearchFieldState::focusChanged(bool focused) {
    if (focused == isFocused_) {
        lastAnimation_.reset();
        return;
    }
    isFocused_ = focused;
    lastAnimation_.reset();
    if (!focused && text_.empty()) {
        isExpanded_ = false;
        lastAnimation_ = Animation::springWith(0.32, 0.9);
    }
}

}  // namespace brivane
