// The running operating system's version as one line for people, the way the system
// names itself: the distribution's name (from os-release) and the kernel release, e.g.
// "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64".
#pragma once

#include <string>
#include <string_view>

namespace brivane::platform {

std::string operatingSystemVersionString();

// The line built from an os-release text (its PRETTY_NAME, else NAME and VERSION) and
// the kernel's name and release; either part may be empty.
std::string operatingSystemVersionString(std::string_view osReleaseText,
                                         std::string_view kernelName,
                                         std::string_view kernelRelease);

}  // namespace brivane::platform
