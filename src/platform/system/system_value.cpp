/*
 * Answers each name with none, without looking at it.
 */
#include "platform/system/system_value.h"

namespace brivane::platform {

std::optional<std::int32_t> systemInt32Value(std::string_view) {
    return std::nullopt;
}

}  // namespace brivane::platform
