// A small disk for tests and benches that need a real full file system: a tmpfs mounted
// for the life of an object (root only; mounted() says whether it worked), a writer that
// fills it as another program would, and the room a file keeps past its end.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

namespace brivane::testing {

// A tmpfs mounted at `path` with `options` (e.g. "size=16m") while the object lives.
class SmallDisk {
  public:
    SmallDisk(const std::string& path, const std::string& options) : path_(path) {
        std::filesystem::create_directories(path);
        if (::mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) != 0)
            error_ = std::strerror(errno);
    }
    ~SmallDisk() {
        if (error_.empty())
            ::umount2(path_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    // Read-only from now on; false when the system refuses.
    bool makeReadOnly() const {
        return ::mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    // Writes a filler file until nothing more fits.
    void fill(const std::string& name) const {
        std::ofstream out(path_ + "/" + name, std::ios::binary);
        const std::string block(4096, 'f');
        while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
        }
    }

  private:
    std::string path_;
    std::string error_;
};

// Another program filling the disk: each fill() writes to its file as much as fits, so
// whatever was freed since is taken again. Safe to call from several threads.
class DiskFiller {
  public:
    explicit DiskFiller(const std::string& path)
        : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600)) {}
    ~DiskFiller() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    DiskFiller(const DiskFiller&) = delete;
    DiskFiller& operator=(const DiskFiller&) = delete;

    void fill() {
        const std::lock_guard lock(mutex_);
        static const std::string block(4096, 'f');
        while (::write(fd_, block.data(), block.size()) > 0) {
        }
    }

  private:
    int fd_;
    std::mutex mutex_;
};

// Bytes allocated to the file past its size (room kept for it); -1 when it cannot be read.
inline std::int64_t roomPastEnd(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return -1;
    return static_cast<std::int64_t>(status.st_blocks) * 512 - status.st_size;
}

}  // namespace brivane::testing
