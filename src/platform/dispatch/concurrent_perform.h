// Runs one iteration per index in parallel on the global queues and returns when every
// iteration has finished.
#pragma once

#include <cstddef>
#include <functional>

#include "platform/dispatch/dispatch_types.h"

namespace brivane::platform {

// Calls fn(i) exactly once for every i in [0, count), on several threads at once, and
// waits for all of them. The calling thread takes iterations too, so the call finishes
// even when every pool thread is busy (or the caller is one of them). When iterations
// throw, the rest still run and the first exception is rethrown at the end.
void concurrentPerform(std::size_t count, const std::function<void(std::size_t)>& fn,
                       QualityOfService qos = QualityOfService::userInitiated);

// concurrentPerform for more than `serialLimit` iterations; fewer run one after another on
// the calling thread, where waking helpers would cost more than they take on.
void concurrentPerformAbove(std::size_t serialLimit, std::size_t count,
                            const std::function<void(std::size_t)>& fn);

// The processors this thread may run on (its affinity), at least 1.
std::size_t usableProcessorCount();

}  // namespace brivane::platform
