/*
 * Drives a reader that takes several file reads at once and hands back completions in whatever
 * order they finish. The main test queues reads until the batch is full, waits, and repeats until
 * nothing is pending, matching each completion to its request by tag. It runs at several depths,
 * and the results must be the same at each.
 */
#include "platform/fs/batch_read.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "platform/core/unique_fd.h"
#include "support/temp_dir.h"

namespace brivane::platform {
namespace {

using testing::TempDir;

// The i / 4096 term makes pages differ: i * 131 alone repeats every 256 bytes, so a read from the
// wrong page would go unnoticed. With it, byte 0 is 0 and byte 4096 is 1.
std::string patterned(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 4096) & 0xff);
    return bytes;
}

struct Wanted {
    std::int64_t offset;
    std::size_t length;
};

// Whatever the depth (one: no ring), every read comes back once with its tag: whole where
// the file holds the bytes, short at its end, the error of a descriptor that is none.
TEST(BatchReader, EveryReadComesBackOnceWithItsBytes) {
    TempDir dir;
    constexpr std::size_t kSize = 300'000;
    const std::string bytes = patterned(kSize);
    dir.write("f.bin", bytes);
    const UniqueFd fd(::open((dir / "f.bin").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd);
    // The fourth read crosses the end of the file and the fifth starts exactly there.
    const std::vector<Wanted> reads = {{0, 4096},           {4096, 65'536}, {200'000, 50'000},
                                       {kSize - 100, 4096}, {kSize, 10},    {7, 1}};
    for (const unsigned depth : {1u, 2u, 4u, 32u}) {
        SCOPED_TRACE(depth);
        BatchReader batch(depth);
        EXPECT_EQ(batch.depth(), depth);
        // One buffer more than there are reads, for the one on descriptor -1. The vector is not
        // resized while reads are pending, so the pointers queued stay valid.
        std::vector<std::string> buffers(reads.size() + 1, std::string(65'536, '\0'));
        std::map<std::uint64_t, std::int64_t> results;
        std::size_t next = 0;
        std::vector<BatchReader::Done> done;
        // Keeps the batch full, as a reader does, and a read of no descriptor among them.
        while (next <= reads.size() || batch.pending() > 0) {
            // The index doubles as the tag; index reads.size() is the read that must fail.
            while (next <= reads.size() && batch.pending() < batch.depth()) {
                if (next == reads.size())
                    batch.queue(-1, buffers[next].data(), 16, 0, next);
                else
                    batch.queue(fd.get(), buffers[next].data(), reads[next].length,
                                reads[next].offset, next);
                ++next;
            }
            done.clear();
            batch.wait(done);
            // A wait with reads pending must yield at least one, or this loop could spin without
            // progress.
            EXPECT_FALSE(done.empty());
            // emplace reports false for a tag already stored, which catches a completion delivered
            // twice.
            for (const BatchReader::Done& read : done)
                EXPECT_TRUE(results.emplace(read.tag, read.result).second) << read.tag;
        }
        ASSERT_EQ(results.size(), reads.size() + 1);
        for (std::size_t i = 0; i < reads.size(); ++i) {
            SCOPED_TRACE(i);
            const auto offset = static_cast<std::size_t>(reads[i].offset);
            // At offset 299,900 only 100 of the 4096 bytes exist; at offset 300,000 none do, and
            // the result is 0 rather than an error.
            const std::size_t expected = std::min(reads[i].length, kSize - offset);
            ASSERT_EQ(results[i], static_cast<std::int64_t>(expected));
            EXPECT_EQ(buffers[i].substr(0, expected), bytes.substr(offset, expected));
        }
        // A failed read carries the negated errno in its own result and leaves the other reads
        // alone.
        EXPECT_EQ(results[reads.size()], -EBADF);
    }
}

TEST(BatchReader, WaitingWithNothingPendingReturnsAtOnce) {
    BatchReader batch(8);
    std::vector<BatchReader::Done> done;
    // With nothing queued no completion can arrive, so a wait that blocked here would never end.
    batch.wait(done);
    EXPECT_TRUE(done.empty());
    EXPECT_EQ(batch.pending(), 0u);
}

}  // namespace
}  // namespace brivane::platform
