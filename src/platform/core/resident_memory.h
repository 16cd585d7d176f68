// Faulting in a fresh buffer a page at a time costs a trap for each page, and on a virtual
// machine each trap is a trip to the host: a reader that fills megabytes of new buffers
// pays more for that than for filling them.
#pragma once

#include <cstddef>

namespace brivane::platform {

// Makes the pages of `length` bytes from `memory` resident and writable at once, where the
// system can; else they come as they are first written. The bytes are left as they are.
void makeResident(void* memory, std::size_t length);

}  // namespace brivane::platform
