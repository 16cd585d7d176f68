#include "platform/core/resident_memory.h"

#include <sys/mman.h>

namespace brivane::platform {

void makeResident(void* memory, std::size_t length) {
#if defined(MADV_POPULATE_WRITE)
    // Kernels before 5.14 refuse it: the pages then come as they are first written.
    (void)::madvise(memory, length, MADV_POPULATE_WRITE);
#else
    (void)memory;
    (void)length;
#endif
}

}  // namespace brivane::platform
