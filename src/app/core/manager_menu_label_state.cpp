/*
 * Computes label text and chevron size from the arguments alone.
 */
#include "app/core/manager_menu_label_state.h"

#include <algorithm>

namespace brivane {

std::string managerMenuLabelText(const std::string& title, const std::string& value) {
    if (title.empty()) {
        return value;
    }
    if (value.empty()) {
        return title;
    }
    return title + " " + value;
}

double managerMenuChevronSize(double fontSize) {
    // A label of 14 gives 10; 12 would give 8 and is raised to 9.
    return std::max(fontSize - 4, 9.0);
}

}  // namespace brivane
