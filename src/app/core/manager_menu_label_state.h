// The rules of a manager menu button's label: when it is active, how its title and value
// join, and how large its chevron is.
#pragma once

#include <optional>
#include <string>

namespace brivane {

struct ManagerMenuLabelState {
    std::optional<bool> isActiveOverride;
    bool isHovering = false;

    bool isActive() const { return isActiveOverride.value_or(isHovering); }
};

// "Sort:" and "Name" give "Sort: Name"; an empty side stands alone with no space.
std::string managerMenuLabelText(const std::string& title, const std::string& value);
// The chevron's font size: four below the label's, but at least 9.
double managerMenuChevronSize(double fontSize);

}  // namespace brivane
