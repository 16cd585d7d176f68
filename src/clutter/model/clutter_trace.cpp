/*
 * Formats seconds with two decimals, so 1.234 gives "1.23s".
 */
#include "clutter/model/clutter_trace.h"

#include <cstdio>

namespace brivane {

std::string clutterDuration(double seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2fs", seconds);
    return text;
}

}  // namespace brivane
