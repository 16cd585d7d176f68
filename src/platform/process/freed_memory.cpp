/*
 * Asks glibc to hand back free heap memory; elsewhere does nothing.
 */
#include "platform/process/freed_memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace brivane::platform {

void returnFreedMemory() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

}  // namespace brivane::platform
