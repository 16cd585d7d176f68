/*
 * Collects output chunks under a lock up to a byte limit, remembers whether anything was cut, and
 * turns the kept bytes into valid UTF-8 text on request.
 */
#include "helper/service/performance_bounded_pipe_capture.h"

#include "platform/text/utf8.h"

namespace brivane {

void PerformanceBoundedPipeCapture::append(std::string_view chunk) {
    if (chunk.empty())
        return;
    std::lock_guard guard(lock_);
    const std::size_t capacity = limit_ + lookaheadBytes;
    // With a limit of 10, capacity is 13: when 8 bytes are held, a chunk of 9 adds 5 and marks the
    // text as truncated.
    const std::size_t room = capacity > data_.size() ? capacity - data_.size() : 0;
    if (data_.size() + chunk.size() > limit_)
        truncated_ = true;
    data_.append(chunk.substr(0, room));
}

void PerformanceBoundedPipeCapture::markTruncated() {
    std::lock_guard guard(lock_);
    truncated_ = true;
}

bool PerformanceBoundedPipeCapture::truncated() const {
    std::lock_guard guard(lock_);
    return truncated_;
}

std::string PerformanceBoundedPipeCapture::string() const {
    std::lock_guard guard(lock_);
    std::string text(platform::utf8PrefixWithin(data_, limit_));
    if (!platform::isValidUtf8(text))
        text.clear();
    if (truncated_)
        text += "\n[output truncated at " + std::to_string(limit_) + " bytes]";
    return text;
}

}  // namespace brivane
