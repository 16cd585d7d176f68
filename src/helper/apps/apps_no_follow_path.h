// Opening a checked path as root without following any symbolic link on the way, so a
// link swapped in after the check cannot redirect the action.
#pragma once

#include <string>
#include <string_view>

namespace brivane {

// Owns one descriptor.
class AppsFd {
  public:
    AppsFd() = default;
    explicit AppsFd(int fd) : fd_(fd) {}
    ~AppsFd();
    AppsFd(AppsFd&& other) noexcept : fd_(other.release()) {}
    AppsFd& operator=(AppsFd&& other) noexcept;
    AppsFd(const AppsFd&) = delete;
    AppsFd& operator=(const AppsFd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release();

  private:
    int fd_ = -1;
};

// The folder at an absolute path, reached component by component from "/" with every
// step refusing a symbolic link; `flags` are the open flags of the last step (O_PATH or
// O_RDONLY; O_DIRECTORY, O_NOFOLLOW and O_CLOEXEC are added). On failure the descriptor
// is empty and errno says why (ELOOP or ENOTDIR for a link on the way).
AppsFd openFolderNoFollow(std::string_view absolutePath, int flags);

// "/a/b/c" -> {"/a/b", "c"}; no value for "/" or a path that is not absolute, and for
// a last component of "." or "..".
struct AppsPathSplit {
    std::string parent;
    std::string name;
};
bool splitParent(std::string_view absolutePath, AppsPathSplit& out);

std::string errnoDescription(int error);

}  // namespace brivane
