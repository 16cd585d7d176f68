/*
 * Scans the arguments in order and stops at the first match; an empty list gives false.
 */
#include "app/core/launch_options.h"

#include <algorithm>

namespace brivane {

bool hasLaunchOption(const std::vector<std::string>& arguments, std::string_view option) {
    return std::any_of(arguments.begin(), arguments.end(),
                       [option](const std::string& argument) { return argument == option; });
}

}  // namespace brivane
