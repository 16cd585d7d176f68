/*
 * Raises the number in a file for the lifetime of an object and then restores it. A process-wide
 * map, keyed by path and guarded by one mutex, counts the holders: the first successful raise
 * records the original value, later holders join it, and the last to go writes it back.
 */
#include "platform/process/oom_score_adjustment.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <map>
#include <mutex>
#include <string_view>

namespace brivane::platform {

namespace {

// Overlapping holders of one file share a single raise: the value found by the first is
// written back when the last one goes, not while another still relies on it.
struct SharedRaise {
    int holders = 0;
    int original = 0;
};

std::mutex& raisesLock() {
    static std::mutex lock;
    return lock;
}

std::map<std::string, SharedRaise>& raises() {
    static std::map<std::string, SharedRaise> byPath;
    return byPath;
}

}  // namespace

ScopedOomScoreAdjustment::ScopedOomScoreAdjustment(int raisedValue, std::string path)
    : path_(std::move(path)) {
    std::lock_guard guard(raisesLock());
    auto& all = raises();
    if (const auto held = all.find(path_); held != all.end()) {
        // The file now shows the raised value, so the original comes from the record. A joining
        // holder writes nothing: asking for 1000 while 500 is held leaves 500.
        previous_ = held->second.original;
        ++held->second.holders;
        raised_ = true;
        return;
    }
    previous_ = read(path_);
    // Recorded only after the write worked; otherwise raised_ stays false and the destructor
    // leaves the file alone.
    if (previous_ && raisedValue > *previous_ && write(path_, raisedValue)) {
        all[path_] = SharedRaise{1, *previous_};
        raised_ = true;
    }
}

ScopedOomScoreAdjustment::~ScopedOomScoreAdjustment() {
    if (!raised_)
        return;
    std::lock_guard guard(raisesLock());
    auto& all = raises();
    const auto held = all.find(path_);
    if (held == all.end() || --held->second.holders > 0)
        return;
    // Written before the lock is released, so the next holder reads the restored value as its
    // original.
    write(path_, held->second.original);
    all.erase(held);
}

std::optional<int> ScopedOomScoreAdjustment::read(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char buffer[32];
    ssize_t count;
    do {
        count = ::read(fd, buffer, sizeof buffer);
    } while (count < 0 && errno == EINTR);
    ::close(fd);
    if (count <= 0)
        return std::nullopt;
    std::string_view text(buffer, static_cast<std::size_t>(count));
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number: "12x" gives none, not 12.
    if (error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

bool ScopedOomScoreAdjustment::write(const std::string& path, int value) {
    // The kernel's own file takes the whole value in one write; no temporary file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_TRUNC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const std::string text = std::to_string(value) + "\n";
    ssize_t written;
    do {
        written = ::write(fd, text.data(), text.size());
    } while (written < 0 && errno == EINTR);
    const bool ok = written == static_cast<ssize_t>(text.size());
    // close() comes first in the condition so that the descriptor is released even after a short
    // or failed write.
    return ::close(fd) == 0 && ok;
}

}  // namespace brivane::platform
