/*
 * Checks SHA-256 over memory and over files, hex output, and random bytes and bounded random
 * numbers. Known digests anchor the in-memory hash, which then serves as the reference for the
 * chunked file hash. A file result carries either a digest or an error text, and the tests look at
 * both.
 */
#include "platform/core/digest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/core/random.h"
#include "support/temp_dir.h"

namespace brivane::platform {
namespace {

TEST(Digest, KnownVectors) {
    EXPECT_EQ(toHex(sha256("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(toHex(sha256("")),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    const std::vector<std::uint8_t> bytes{'a', 'b', 'c'};
    EXPECT_EQ(sha256(bytes), sha256("abc"));
    // A byte below 16 keeps its leading zero, so the text is always twice as long as the data:
    // 0x0F gives "0f".
    EXPECT_EQ(toHex(std::vector<std::uint8_t>{0x00, 0x0F, 0xA0, 0xFF}), "000fa0ff");
}

TEST(Digest, FileIsReadInChunks) {
    testing::TempDir dir;
    const auto million = dir.write("million", std::string(1000000, 'a'));
    const std::string expected = "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0";
    // Chunks that do not divide the size, and one chunk larger than the file.
    for (const std::size_t chunk : {std::size_t{4096}, std::size_t{65537}, kFileDigestChunkSize}) {
        SCOPED_TRACE(chunk);
        // At 4096 the file takes 244 full chunks and a last one of 576 bytes, so a short final
        // read must hash only the bytes it got.
        const auto digest = sha256OfFile(million, chunk);
        ASSERT_TRUE(digest) << digest.error;
        EXPECT_EQ(toHex(*digest.digest), expected);
    }

    // Three full chunks and 17 bytes more at the default chunk size.
    std::string large(3 * kFileDigestChunkSize + 17, '\0');
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i * 31 % 251);
    const auto digest = sha256OfFile(dir.write("large", large));
    ASSERT_TRUE(digest) << digest.error;
    EXPECT_EQ(*digest.digest, sha256(large));

    // The first read already meets the end of the file; that is a valid digest, not an error.
    const auto empty = sha256OfFile(dir.write("empty", ""));
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty.digest, sha256(""));
}

TEST(Digest, UnreadableFileGivesAnError) {
    testing::TempDir dir;
    const auto missing = sha256OfFile(dir / "missing");
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.error, "Cannot read " + (dir / "missing") + ": No such file or directory");
    // A folder can usually be opened for reading and fails only when read, so the error of the
    // read has to be reported as well as that of the open.
    const auto folder = sha256OfFile(dir.mkdir("folder"));
    EXPECT_FALSE(folder);
    EXPECT_EQ(folder.error, "Cannot read " + (dir / "folder") + ": Is a directory");
}

TEST(SecureRandom, BytesDifferAndUniformStaysInRange) {
    EXPECT_TRUE(secureRandomBytes(0).empty());
    const auto first = secureRandomBytes(32);
    ASSERT_EQ(first.size(), 32u);
    // Two equal draws of 256 bits are too unlikely to make this check unstable.
    EXPECT_NE(first, secureRandomBytes(32));

    std::set<std::uint64_t> seen;
    for (int i = 0; i < 2000; ++i) {
        const auto value = secureRandomUniform(10);
        ASSERT_LT(value, 10u);
        seen.insert(value);
    }
    EXPECT_EQ(seen.size(), 10u);  // a value missed in 2000 draws has odds below 1e-90
    // No value lies below 0, so this bound is a special case that gives 0.
    EXPECT_EQ(secureRandomUniform(0), 0u);
    EXPECT_EQ(secureRandomUniform(1), 0u);
    // The worst case for rejection: nearly half of all 64-bit values are redrawn.
    const std::uint64_t awkward = (std::uint64_t{1} << 63) + 1;
    for (int i = 0; i < 100; ++i)
        ASSERT_LT(secureRandomUniform(awkward), awkward);
}

}  // namespace
}  // namespace brivane::platform
