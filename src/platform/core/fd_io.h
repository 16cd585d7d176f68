// Whole writes to a blocking descriptor: write(2) may write less than asked.
#pragma once

#include <string_view>

namespace brivane::platform {

// Writes every byte, retrying short and interrupted writes. Returns 0, or the errno of
// the write that failed.
int writeFully(int fd, std::string_view bytes);

}  // namespace brivane::platform
