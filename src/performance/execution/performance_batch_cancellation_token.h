// Shared by the performance view model and one running batch: the view model cancels,
// the batch reads it before each task. Once cancelled, it stays cancelled: the same
// token a memory release reads.
#pragma once

#include "performance/memory/performance_ram_release_cancellation_token.h"

namespace brivane {

using PerformanceBatchCancellationToken = PerformanceRAMReleaseCancellationToken;

}  // namespace brivane
