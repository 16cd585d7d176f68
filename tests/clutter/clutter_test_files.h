// Small file fixtures for the clutter tests: files of a chosen size and content,
// chosen access and modification times, hard links and sparse copies.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/clock.h"

namespace brivane::testing {

// `size` bytes from a seeded generator, so two files with one seed are identical.
inline std::string patternBytes(std::size_t size, std::uint32_t seed) {
    std::string bytes(size, '\0');
    std::uint32_t state = seed * 2654435761u + 1;
    for (char& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state & 0xff);
    }
    return bytes;
}

inline std::string writeFileAt(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0) << path;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
        EXPECT_GT(count, 0);
        if (count <= 0)
            break;
        done += static_cast<std::size_t>(count);
    }
    ::close(fd);
    return path;
}

inline std::string writePattern(const std::string& path, std::size_t size, std::uint32_t seed) {
    return writeFileAt(path, patternBytes(size, seed));
}

inline platform::WallTime daysAgo(double days, platform::WallTime now = platform::wallNow()) {
    return now - std::chrono::duration_cast<platform::WallTime::duration>(
                     std::chrono::duration<double>(days * 86400.0));
}

inline void setFileTimes(const std::string& path, platform::WallTime accessed,
                         platform::WallTime modified) {
    const auto toSpec = [](platform::WallTime time) {
        const auto ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
        timespec spec{};
        spec.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
        spec.tv_nsec = static_cast<long>(ns % 1'000'000'000);
        return spec;
    };
    const timespec times[2] = {toSpec(accessed), toSpec(modified)};
    EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

inline std::int64_t allocatedBytesOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return static_cast<std::int64_t>(status.st_blocks) * 512;
}

// A copy of `source` whose runs of zero bytes of at least `hole` bytes (aligned to it)
// are left as holes, so it occupies fewer blocks with the same bytes.
inline std::string writeSparseCopy(const std::string& source, const std::string& path,
                                   std::size_t hole = 4096) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(in, 0);
    EXPECT_GE(out, 0);
    std::vector<char> block(hole);
    off_t offset = 0;
    for (;;) {
        const ssize_t count = ::pread(in, block.data(), block.size(), offset);
        if (count <= 0)
            break;
        bool zero = true;
        for (ssize_t i = 0; i < count && zero; ++i)
            zero = block[static_cast<std::size_t>(i)] == 0;
        if (!zero || static_cast<std::size_t>(count) < hole) {
            EXPECT_EQ(::pwrite(out, block.data(), static_cast<std::size_t>(count), offset), count);
        }
        offset += count;
    }
    EXPECT_EQ(::ftruncate(out, offset), 0);
    ::close(in);
    ::close(out);
    return path;
}

}  // namespace brivane::testing
