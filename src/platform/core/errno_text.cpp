#include "platform/core/errno_text.h"

#include <string.h>

namespace brivane::platform {

std::string errnoText(int error) {
    char buffer[256];
    // The GNU strerror_r, which may return a static text instead of filling the buffer.
    return strerror_r(error, buffer, sizeof buffer);
}

}  // namespace brivane::platform
