// One allocation of a memory release, and the token that stops a release.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/core/uuid.h"

namespace brivane {

struct PerformanceRAMReleaseChunk {
    platform::Uuid id{};
    std::uint64_t bytes = 0;

    bool operator==(const PerformanceRAMReleaseChunk&) const = default;
};

// Shared by whoever may stop a release and the release itself; once cancelled, it stays so.
class PerformanceRAMReleaseCancellationToken {
  public:
    void cancel() {
        std::lock_guard guard(lock_);
        cancelled_ = true;
    }
    bool isCancelled() const {
        std::lock_guard guard(lock_);
        return cancelled_;
    }

  private:
    mutable std::mutex lock_;
    bool cancelled_ = false;
};

}  // namespace brivane

template <>
struct std::hash<brivane::PerformanceRAMReleaseChunk> {
    std::size_t operator()(const brivane::PerformanceRAMReleaseChunk& chunk) const noexcept;
};
