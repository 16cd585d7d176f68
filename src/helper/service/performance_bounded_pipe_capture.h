// The captured text of one output stream of one privileged command: at most `limit`
// bytes are kept, the rest is counted as cut, and the text ends with a note saying so.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

namespace brivane {

class PerformanceBoundedPipeCapture {
  public:
    static constexpr std::size_t defaultLimit = 1024 * 1024;
    // Bytes kept beyond the limit, enough to tell whether the cut falls inside a
    // character (a UTF-8 character is at most four bytes).
    static constexpr std::size_t lookaheadBytes = 3;

    explicit PerformanceBoundedPipeCapture(std::size_t limit = defaultLimit) : limit_(limit) {}

    // Safe from several threads at once; an empty chunk is ignored.
    void append(std::string_view chunk);
    // Output was dropped before it reached this capture.
    void markTruncated();

    // The kept bytes as UTF-8, cut at the last whole character within the limit (empty
    // text for bytes that are not UTF-8), then "\n[output truncated at <limit> bytes]"
    // when anything was cut.
    std::string string() const;

    std::size_t limit() const { return limit_; }
    bool truncated() const;

  private:
    mutable std::mutex lock_;
    const std::size_t limit_;
    std::string data_;
    bool truncated_ = false;
};

}  // namespace brivane
