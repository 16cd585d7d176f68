// Where a memory release gets its chunks from: the system allocator in the product, a
// fixture in tests and the self-test.
#pragma once

#include "performance/memory/performance_ram_release_chunk.h"

namespace brivane {

class PerformanceRAMReleaseChunkAllocating {
  public:
    virtual ~PerformanceRAMReleaseChunkAllocating() = default;
    // Obtains and writes `chunk.bytes` bytes recorded under `chunk.id`; throws on refusal.
    // Called from several threads at once.
    virtual void allocate(const PerformanceRAMReleaseChunk& chunk) = 0;
    // Gives back what is recorded under the id; an unknown id is ignored.
    virtual void release(const PerformanceRAMReleaseChunk& chunk) = 0;
    // Rewrites a few pages of every recorded chunk, so they stay resident.
    virtual void touchLiveAllocations() = 0;
};

}  // namespace brivane
