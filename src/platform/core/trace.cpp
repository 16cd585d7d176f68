/*
 * Builds a line by appending pairs to one string, then stores it in the capture the process-wide
 * sink points to, or drops it if there is none. Captures install themselves in the sink and put
 * back their predecessor, so nested ones must end in reverse order.
 */
#include "platform/core/trace.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace brivane::platform {

struct ScopedTraceCapture::State {
    std::mutex mutex;
    std::vector<std::string> lines;
};

namespace {

struct Sink {
    std::mutex mutex;
    // Held by shared pointer so a line emitted while a capture ends lands in a state
    // that is still alive, only no longer read.
    std::shared_ptr<ScopedTraceCapture::State> capture;
};

Sink& sink() {
    static Sink s;
    return s;
}

}  // namespace

TraceLine::TraceLine(std::string_view event) : text_(event) {}

TraceLine& TraceLine::addText(std::string_view key, std::string_view value) {
    // The 2 is for the space and the '=': key "n" with value "42" adds the five characters "
    // n=42".
    text_.reserve(text_.size() + key.size() + value.size() + 2);
    text_ += ' ';
    text_ += key;
    text_ += '=';
    text_ += value;
    return *this;
}

TraceLine& TraceLine::add(std::string_view key, std::string_view value) {
    return addText(key, value);
}

TraceLine& TraceLine::add(std::string_view key, bool value) {
    return addText(key, value ? "true" : "false");
}

TraceLine& TraceLine::addDuration(std::string_view key, double seconds) {
    char buffer[64];
    // Rounds to milliseconds, so 1.23456 becomes "1.235s"; longer text is cut to fit the buffer.
    std::snprintf(buffer, sizeof buffer, "%.3fs", seconds);
    return addText(key, buffer);
}

void emitTrace(const TraceLine& line) {
    // Picks the string overload, not itself, because TraceLine's constructor is explicit.
    emitTrace(line.text());
}

void emitTrace(std::string line) {
    std::shared_ptr<ScopedTraceCapture::State> capture;
    {
        std::lock_guard lock(sink().mutex);
        capture = sink().capture;
    }
    if (!capture)
        return;
    std::lock_guard lock(capture->mutex);
    capture->lines.push_back(std::move(line));
}

ScopedTraceCapture::ScopedTraceCapture() : state_(std::make_shared<State>()) {
    std::lock_guard lock(sink().mutex);
    previous_ = std::exchange(sink().capture, state_);
}

ScopedTraceCapture::~ScopedTraceCapture() {
    std::lock_guard lock(sink().mutex);
    sink().capture = std::move(previous_);
}

std::vector<std::string> ScopedTraceCapture::lines() const {
    // The copy is made under the lock, as other threads may still be adding lines.
    std::lock_guard lock(state_->mutex);
    return state_->lines;
}

}  // namespace brivane::platform
