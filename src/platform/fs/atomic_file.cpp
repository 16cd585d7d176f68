#include "platform/fs/atomic_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace brivane::platform {

namespace {

constexpr int kNameAttempts = 16;

[[noreturn]] void fail(const std::string& what, const std::string& path, int error) {
    throw FileWriteError("Could not " + what + " \"" + path +
                         "\": " + std::system_category().message(error));
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string randomSuffix() {
    static constexpr char kDigits[] = "0123456789abcdef";
    unsigned char bytes[6] = {};
    // A guessable suffix is no danger (O_EXCL refuses an existing name), only a retry.
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        const auto fallback =
            static_cast<unsigned long>(getpid()) ^ reinterpret_cast<std::uintptr_t>(&bytes);
        for (std::size_t i = 0; i < sizeof bytes; ++i) {
            bytes[i] = static_cast<unsigned char>(fallback >> (8 * i));
        }
    }
    std::string out;
    for (const unsigned char b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return out;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

void writeFileAtomically(const std::string& path, std::string_view bytes, unsigned mode) {
    if (path.empty() || path.back() == '/')
        fail("write", path, EISDIR);
    const std::string folder = folderOf(path);
    const std::size_t slash = path.rfind('/');
    // Cut long names so the temporary one stays within the file system's name limit.
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1, 200);

    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt) {
        temporary = folder + "/." + name + ".tmp-" + randomSuffix();
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                    static_cast<mode_t>(mode));
        if (fd < 0 && errno != EEXIST)
            fail("create a temporary file for", path, errno);
    }
    if (fd < 0)
        fail("create a temporary file for", path, EEXIST);

    const auto abandon = [&](const char* what) {
        const int error = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        fail(what, path, error);
    };
    if (!writeAll(fd, bytes))
        abandon("write");
    if (::fsync(fd) != 0)
        abandon("flush");
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        fail("write", path, error);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        fail("replace", path, error);
    }

    // The rename is durable only once the folder's entry is on disk.
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        fail("flush the folder of", path, errno);
    const int synced = ::fsync(folderFd);
    const int error = errno;
    ::close(folderFd);
    // Some file systems cannot flush a folder; the file itself is on disk already.
    if (synced != 0 && error != EINVAL && error != ENOTSUP)
        fail("flush the folder of", path, error);
}

void writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes,
                         unsigned mode) {
    writeFileAtomically(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), mode);
}

}  // namespace brivane::platform
