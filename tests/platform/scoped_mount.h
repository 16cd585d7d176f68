// A real mount made by a test and taken away again when it ends: a small tmpfs, or a
// bind mount of a folder. Making one needs the right to mount; a test without it skips.
#pragma once

#include <sys/mount.h>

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

    ~ScopedMount() { ::umount2(at_.c_str(), MNT_DETACH); }
    ScopedMount(const ScopedMount&) = delete;
    ScopedMount& operator=(const ScopedMount&) = delete;

  private:
    explicit ScopedMount(std::string at) : at_(std::move(at)) {}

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
};

}  // namespace brivane::testing
