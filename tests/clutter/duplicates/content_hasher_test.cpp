/*
 * Checks content hashing against SHA-256 digests worked out here from bytes in memory, and the
 * bucket stores that gather files under a shared key. The hash tests write seeded patterns to a
 * temporary folder and compare what the hasher reads back with the digest of the same string. The
 * store test works on bare paths with no files written for them, first on one thread, then with
 * eight threads inserting at once.
 */
#include "clutter/duplicates/content_hasher.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "clutter/clutter_test_files.h"
#include "clutter/duplicates/buckets_store.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using platform::FileURL;
using testing::TempDir;

platform::Sha256Digest digestOf(const std::string& bytes) {
    return platform::sha256(std::string_view(bytes));
}

TEST(ContentHasher, SampledHashCoversSmallFilesWholeAndLargeOnesHeadAndTail) {
    TempDir dir;
    // The file is never created, so fileTooSmall rather than readFailed shows that the size is
    // refused before any open. The inner catch checks the kind and rethrows, since EXPECT_THROW
    // itself looks only at the type.
    EXPECT_THROW(
        {
            try {
                ContentHasher::sampledHash(FileURL(dir / "never-opened"), 16'383);
            } catch (const ContentHasher::HasherError& error) {
                EXPECT_EQ(error.kind(), ContentHasher::HasherError::Kind::fileTooSmall);
                throw;
            }
        },
        ContentHasher::HasherError);
    EXPECT_THROW(ContentHasher::sampledHash(FileURL(dir / "x"), -1), ContentHasher::HasherError);

    // Both ends of the range that is hashed whole: 16,384 is one byte more than the size refused
    // above, and at 131,072 a head and a tail of 65,536 bytes just meet.
    for (const std::size_t size : {std::size_t{16'384}, std::size_t{131'072}}) {
        const std::string bytes = testing::patternBytes(size, 7);
        const FileURL url(testing::writeFileAt(dir / "whole", bytes));
        EXPECT_EQ(ContentHasher::sampledHash(url, static_cast<std::int64_t>(size)),
                  digestOf(bytes));
        EXPECT_EQ(ContentHasher::fullHash(url), digestOf(bytes));
    }
    const std::string bytes = testing::patternBytes(131'073, 8);
    const FileURL url(testing::writeFileAt(dir / "split", bytes));
    // The tail starts at 131,073 - 65,536 = 65,537, so the one byte at 65,536 is in neither part.
    EXPECT_EQ(ContentHasher::sampledHash(url, 131'073),
              digestOf(bytes.substr(0, 65'536) + bytes.substr(65'537)));
}

TEST(ContentHasher, AMiddleDifferenceSurvivesTheSampleButNotTheFullHash) {
    TempDir dir;
    std::string bytes = testing::patternBytes(200'000, 3);
    const FileURL a(testing::writeFileAt(dir / "a", bytes));
    // The sample takes bytes 0 to 65,535 and 134,464 to 199,999, so a bit flipped at 100,000 lies
    // outside it.
    bytes[100'000] = static_cast<char>(bytes[100'000] ^ 1);
    const FileURL b(testing::writeFileAt(dir / "b", bytes));
    EXPECT_EQ(ContentHasher::sampledHash(a, 200'000), ContentHasher::sampledHash(b, 200'000));
    EXPECT_NE(ContentHasher::fullHash(a), ContentHasher::fullHash(b));

    EXPECT_EQ(ContentHasher::fullHash(FileURL(dir.write("empty", ""))), digestOf(""));
    try {
        ContentHasher::fullHash(FileURL(dir / "missing"));
        ADD_FAILURE() << "no error";
    } catch (const ContentHasher::HasherError& error) {
        EXPECT_EQ(error.kind(), ContentHasher::HasherError::Kind::readFailed);
        EXPECT_NE(error.underlying().find("missing"), std::string::npos);
    }
    // 20,000 passes the size check, so this error has to come from reaching the file.
    EXPECT_THROW(ContentHasher::sampledHash(FileURL(dir / "missing"), 20'000),
                 ContentHasher::HasherError);
}

TEST(BucketsStore, CountsInsertsAndReturnsSharedKeysInInsertionOrder) {
    SizeBucketsStore store;
    EXPECT_EQ(store.stats(), (BucketStats{0, 0, 0}));
    EXPECT_TRUE(store.candidateBuckets().empty());
    store.insert(FileURL("/a"), 5);
    store.insert(FileURL("/b"), 9);
    store.insert(FileURL("/c"), 5);
    store.insert(FileURL("/a"), 5);
    // Two distinct sizes, four inserts with the repeated /a counted again, and one size held by
    // more than one entry.
    EXPECT_EQ(store.stats(), (BucketStats{2, 4, 1}));
    const auto buckets = store.candidateBuckets();
    ASSERT_EQ(buckets.size(), 1u);
    EXPECT_EQ(buckets[0].first, 5);
    EXPECT_EQ(buckets[0].second,
              (std::vector<FileURL>{FileURL("/a"), FileURL("/c"), FileURL("/a")}));

    FileHashBucketsStore hashes;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&hashes, t] {
            for (int i = 0; i < 500; ++i)
                hashes.insert(FileURL("/f" + std::to_string(t)),
                              std::vector<std::uint8_t>{static_cast<std::uint8_t>(i % 7)});
        });
    }
    for (auto& thread : threads)
        thread.join();
    // 8 threads of 500 inserts make 4,000, and i % 7 gives seven keys, each shared. An insert lost
    // to a race would lower the total.
    EXPECT_EQ(hashes.stats(), (BucketStats{7, 4000, 7}));
}

}  // namespace
}  // namespace brivane
