// A real mount made by a test and taken away again when it ends: a small tmpfs, a bind
// mount of a folder or a file (read-only or not), or an overlay. Making one needs the
// right to mount; a test without it skips.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

namespace brivane::testing {

class ScopedMount {
  public:
    // No value, and `why` says why, when the mount cannot be made here.
    static std::unique_ptr<ScopedMount> tmpfs(const std::string& at, std::string& why) {
        return make("tmpfs", at, "tmpfs", 0, "size=1m,mode=0755", why);
    }
    static std::unique_ptr<ScopedMount> bind(const std::string& from, const std::string& at,
                                             std::string& why) {
        return make(from, at, nullptr, MS_BIND, nullptr, why);
    }
    static std::unique_ptr<ScopedMount> readOnlyBind(const std::string& from, const std::string& at,
                                                     std::string& why) {
        auto mount = bind(from, at, why);
        if (mount &&
            ::mount(nullptr, at.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
            why = "cannot make the bind mount at " + at + " read-only: " + std::strerror(errno);
            return nullptr;
        }
        return mount;
    }
    // A bind mount whose later mounts (and those below `from`) stay apart from `from`'s.
    static std::unique_ptr<ScopedMount> privateBind(const std::string& from, const std::string& at,
                                                    std::string& why) {
        auto mount = bind(from, at, why);
        if (mount && ::mount(nullptr, at.c_str(), nullptr, MS_PRIVATE, nullptr) != 0) {
            why = "cannot make the bind mount at " + at + " private: " + std::strerror(errno);
            return nullptr;
        }
        return mount;
    }
    // `upper` and `work` must lie on one file system that overlays can write to.
    static std::unique_ptr<ScopedMount> overlay(const std::string& lower, const std::string& upper,
                                                const std::string& work, const std::string& at,
                                                std::string& why) {
        const std::string options = "lowerdir=" + lower + ",upperdir=" + upper + ",workdir=" + work;
        return make("overlay", at, "overlay", 0, options.c_str(), why);
    }

    // Taken away wherever it is by now: a move that wrongly carried it along leaves no
    // mount behind.
    ~ScopedMount() {
        const std::string held = "/proc/self/fd/" + std::to_string(root_);
        if (root_ < 0 || ::umount2(held.c_str(), MNT_DETACH) != 0)
            ::umount2(at_.c_str(), MNT_DETACH);
        if (root_ >= 0)
            ::close(root_);
    }
    ScopedMount(const ScopedMount&) = delete;
    ScopedMount& operator=(const ScopedMount&) = delete;

  private:
    explicit ScopedMount(std::string at)
        : at_(std::move(at)), root_(::open(at_.c_str(), O_PATH | O_CLOEXEC)) {}

    static std::unique_ptr<ScopedMount> make(const std::string& source, const std::string& at,
                                             const char* type, unsigned long flags,
                                             const char* options, std::string& why) {
        if (::mount(source.c_str(), at.c_str(), type, flags, options) != 0) {
            why = "cannot mount at " + at + " here: " + std::strerror(errno);
            return nullptr;
        }
        return std::unique_ptr<ScopedMount>(new ScopedMount(at));
    }

    std::string at_;
    int root_;  // the mount's root, held
};

}  // namespace brivane::testing
