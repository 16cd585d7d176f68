// Hands the heap's free pages back to the system. The allocator keeps what was freed for
// the next allocation, so a process that let go of a screen's pictures would otherwise
// stay as large as it was while it showed them.
#pragma once

namespace brivane::platform {

void returnFreedMemory();

}  // namespace brivane::platform
