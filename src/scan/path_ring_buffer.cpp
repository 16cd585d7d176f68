#include "scan/path_ring_buffer.h"

#include <algorithm>

#include "platform/core/trace.h"

namespace brivane {

PathRingBuffer::PathRingBuffer(std::int64_t writeIndexLimit)
    : writeIndexLimit_(std::max<std::int64_t>(writeIndexLimit, 1)) {}

const std::shared_ptr<PathRingBuffer>& PathRingBuffer::shared() {
    // Never destroyed: scanning threads may still push while the process exits.
    static const auto* ring =
        new std::shared_ptr<PathRingBuffer>(std::make_shared<PathRingBuffer>());
    return *ring;
}

void PathRingBuffer::push(std::string_view path) {
    std::int64_t index = 0;
    {
        std::lock_guard lock(lock_);
        if (writeIndex_ < writeIndexLimit_) {
            index = writeIndex_++;
        } else {
            // At the limit the count stays put, so the newest path goes into the slot
            // pop reads; anywhere else pop would keep showing a stale path.
            index = writeIndex_ - 1;
        }
        buffer_[static_cast<std::size_t>(index % capacity)].assign(path);
    }
    platform::emitTrace(platform::TraceLine("pathRing.push").add("index", index).add("path", path));
}

std::optional<std::string> PathRingBuffer::pop() {
    std::int64_t index = 0;
    std::string path;
    {
        std::lock_guard lock(lock_);
        if (readIndex_ >= writeIndex_)
            return std::nullopt;
        index = writeIndex_ - 1;
        readIndex_ = index;
        path = buffer_[static_cast<std::size_t>(index % capacity)];
    }
    platform::emitTrace(platform::TraceLine("pathRing.pop").add("index", index).add("path", path));
    return path;
}

void PathRingBuffer::reset() {
    std::lock_guard lock(lock_);
    // The slots keep their texts: pop only ever reads the slot of the newest push.
    writeIndex_ = 0;
    readIndex_ = 0;
}

}  // namespace brivane
