/*
 * Opens a file once and answers every later question (kind, size, first bytes, resolved path) from
 * that descriptor, so a change of what the name points to has no effect on the answers. Handing
 * the object to keepHeldWhileOpening keeps its descriptor, and so its heldPath, valid after the
 * caller is done with it.
 */
#include "platform/fs/file_to_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <mutex>

namespace brivane::platform {
namespace {

// What one file's opening may still need; a handler opens its file within moments.
constexpr std::size_t kHeldWhileOpening = 32;

std::string readLink(const std::string& path) {
    std::string target(4096, '\0');
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    // A target that fills the buffer may have been cut short, so 4095 bytes is the longest
    // accepted.
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size())
        return {};
    target.resize(static_cast<std::size_t>(length));
    return target;
}

}  // namespace

std::optional<FileToOpen> FileToOpen::hold(const std::string& path) {
    // Non-blocking, so a pipe put under the name never waits for a writer; no terminal
    // becomes this process's.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    FileToOpen file;
    file.fd_ = UniqueFd(fd);
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return std::nullopt;
    file.mode_ = status.st_mode;
    file.size_ = status.st_size;
    file.kind_ = S_ISREG(status.st_mode)   ? Kind::regularFile
                 : S_ISDIR(status.st_mode) ? Kind::folder
                                           : Kind::other;
    // The kernel shows a descriptor as a link to its file. An unnamed object reads as something
    // like "pipe:[123]", which the check for a leading slash refuses.
    file.resolvedPath_ = readLink("/proc/self/fd/" + std::to_string(fd));
    if (file.resolvedPath_.empty() || file.resolvedPath_.front() != '/')
        return std::nullopt;
    return file;
}

std::string FileToOpen::head(std::size_t count) const {
    if (kind_ != Kind::regularFile)
        return {};
    std::string bytes(count, '\0');
    std::size_t filled = 0;
    while (filled < count) {
        // Reading at a given offset leaves the descriptor's own position alone, so repeated calls
        // each start at byte 0.
        const ssize_t read =
            ::pread(fd_.get(), bytes.data() + filled, count - filled, static_cast<off_t>(filled));
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            break;
        filled += static_cast<std::size_t>(read);
    }
    bytes.resize(filled);
    return bytes;
}

std::optional<std::string> FileToOpen::contents(std::size_t limit) const {
    if (kind_ != Kind::regularFile || size_ < 0 || static_cast<std::size_t>(size_) > limit)
        return std::nullopt;
    // Asks for one byte too many to notice growth: with a limit of 10, a file now 12 bytes long
    // yields 11 and is refused.
    std::string bytes = head(limit + 1);
    if (bytes.size() > limit)
        return std::nullopt;  // it grew since it was held
    return bytes;
}

std::string FileToOpen::heldPath() const {
    // The process number is spelled out because "/proc/self" would mean whichever process opens
    // the path.
    return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd_.get());
}

void keepHeldWhileOpening(FileToOpen file) {
    static std::mutex lock;
    static std::deque<FileToOpen> held;
    std::lock_guard guard(lock);
    held.push_back(std::move(file));
    while (held.size() > kHeldWhileOpening)
        held.pop_front();
}

}  // namespace brivane::platform
