// The system's text for an error number, safe to call from any thread (strerror is not).
#pragma once

#include <string>

namespace brivane::platform {

std::string errnoText(int error);

}  // namespace brivane::platform
