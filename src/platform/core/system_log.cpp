/*
 * Turns each message into an entry and hands it to the active capture or, with none, writes it as
 * a line to standard error. The active capture is a process-wide shared pointer under one mutex,
 * and each capture guards its entries with its own. Each capture puts back its predecessor when
 * destroyed, so nested captures must end in reverse order of creation.
 */
#include "platform/core/system_log.h"

#include <unistd.h>

#include <mutex>

#include "platform/core/fd_io.h"

namespace brivane::platform {

struct ScopedSystemLogCapture::State {
    mutable std::mutex mutex;
    std::vector<SystemLogEntry> entries;
};

namespace {

std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<ScopedSystemLogCapture::State>& currentCapture() {
    static std::shared_ptr<ScopedSystemLogCapture::State> capture;
    return capture;
}

std::string escapedLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    return out;
}

void writeAll(const std::string& line) {
    // Nowhere to report a failing standard error.
    (void)writeFully(STDERR_FILENO, line);
}

}  // namespace

std::string_view logLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::debug:
            return "debug";
        case LogLevel::info:
            return "info";
        case LogLevel::notice:
            return "notice";
        case LogLevel::error:
            return "error";
        case LogLevel::fault:
            return "fault";
    }
    // Reached only by a value that is none of the enumerators, such as one cast from an integer.
    return "notice";
}

SystemLog::SystemLog(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

std::string systemLogLine(const SystemLogEntry& entry) {
    std::string line = entry.subsystem;
    line += ':';
    line += entry.category;
    line += ' ';
    line += logLevelName(entry.level);
    line += ": ";
    line += escapedLineBreaks(entry.message);
    return line;
}

void SystemLog::log(LogLevel level, std::string_view message) const {
    SystemLogEntry entry{subsystem_, category_, level, std::string(message)};
    // The copy keeps the state alive if another thread destroys the capture before the entry is
    // added. The sink mutex is released before the capture's own is taken, so the two are not held
    // together.
    std::shared_ptr<ScopedSystemLogCapture::State> capture;
    {
        std::lock_guard lock(sinkMutex());
        capture = currentCapture();
    }
    // A captured entry keeps its message as given; line breaks are escaped only when the line is
    // built.
    if (capture) {
        std::lock_guard lock(capture->mutex);
        capture->entries.push_back(std::move(entry));
        return;
    }
    // One write per line, so lines from several threads do not interleave.
    writeAll(systemLogLine(entry) + "\n");
}

ScopedSystemLogCapture::ScopedSystemLogCapture() : state_(std::make_shared<State>()) {
    std::lock_guard lock(sinkMutex());
    // Null for the outermost capture, so restoring it sends messages to standard error again.
    previous_ = currentCapture();
    currentCapture() = state_;
}

ScopedSystemLogCapture::~ScopedSystemLogCapture() {
    std::lock_guard lock(sinkMutex());
    currentCapture() = previous_;
}

std::vector<SystemLogEntry> ScopedSystemLogCapture::entries() const {
    std::lock_guard lock(state_->mutex);
    return state_->entries;
}

}  // namespace brivane::platform
