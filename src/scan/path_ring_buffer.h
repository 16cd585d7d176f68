// A ring of the 64 most recently scanned paths. Scanning code pushes every path it
// examines; a screen timer pops the newest one to show it. One process-wide ring
// serves Smart Care; the junk, applications and clutter view models own their own.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace brivane {

class PathRingBuffer {
  public:
    static constexpr std::int64_t capacity = 64;

    // `writeIndexLimit` is where the push count stops growing; tests lower it to reach
    // the limit in a few pushes.
    explicit PathRingBuffer(
        std::int64_t writeIndexLimit = std::numeric_limits<std::int64_t>::max());
    PathRingBuffer(const PathRingBuffer&) = delete;
    PathRingBuffer& operator=(const PathRingBuffer&) = delete;

    // The ring of Smart Care and its modules, made on first use.
    static const std::shared_ptr<PathRingBuffer>& shared();

    // From any thread.
    void push(std::string_view path);
    // The newest path pushed since creation or the last reset, again and again until
    // the next push; none before the first push.
    std::optional<std::string> pop();
    void reset();

  private:
    const std::int64_t writeIndexLimit_;
    std::mutex lock_;
    std::array<std::string, capacity> buffer_;
    std::int64_t writeIndex_ = 0;  // pushes since creation or reset, up to the limit
    std::int64_t readIndex_ = 0;
};

}  // namespace brivane
