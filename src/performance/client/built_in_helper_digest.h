// The SHA-256 (lower-case hex) of the privileged helper built with this application. It
// is part of the application itself, so the user who can write the bundle cannot change
// which helper registration installs as root.
#pragma once

#include <string_view>

namespace brivane {

std::string_view builtInHelperDigest();

}  // namespace brivane
