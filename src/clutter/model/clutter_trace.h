// Small pieces of the clutter trace lines.
#pragma once

#include <string>

namespace brivane {

// A duration as the clutter trace lines write it: "%.2fs".
std::string clutterDuration(double seconds);

}  // namespace brivane
