/*
 * Checks an incremental SHA-256 by feeding it messages whole, in uneven pieces, two streams at a
 * time and through copies taken midway. Expected values are published digests for a few known
 * messages, and elsewhere a one-shot platform::sha256 over the same bytes. Each case follows one
 * path: update any number of times, finish once, compare.
 */
#include "clutter/duplicates/sha256_stream.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "clutter/clutter_test_files.h"

namespace brivane {
namespace {

// The span points into the string and copies nothing, so the string must outlive it. A temporary
// passed straight into a hashing call is fine, since it lives to the end of that full expression.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(Sha256Stream, StandardDigestsOfKnownMessages) {
    // The 56-byte message leaves no room in its 64-byte block for the padding byte and the 8-byte
    // length (56 + 1 + 8 = 65), so padding spills into a second block. The million bytes are
    // exactly 15,625 blocks, so padding gets a block of its own.
    const struct {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1'000'000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        Sha256Stream stream;
        stream.update(bytesOf(c.message));
        EXPECT_EQ(platform::toHex(stream.finish()), c.digest) << c.message.size() << " bytes";
    }
}

// Every length around the block and padding bounds, fed in uneven pieces, alone and
// beside another stream: always the platform's digest of the same bytes.
TEST(Sha256Stream, AnyPiecesAloneOrInPairsGiveThePlatformsDigest) {
    // A fixed seed gives the same cuts on every run, so a failing length can be reproduced.
    std::mt19937 random(7);
    const std::string data = testing::patternBytes(300'000, 3);
    const auto piecesOf = [&](std::size_t length) {
        std::vector<std::size_t> cuts;
        for (std::size_t at = 0; at < length;) {
            // Pieces are 1 to 300 bytes, clipped to what is left; the + 1 keeps the loop moving.
            // Length 0 yields no pieces, so that stream is finished without an update.
            const std::size_t piece = std::min<std::size_t>(length - at, random() % 300 + 1);
            cuts.push_back(piece);
            at += piece;
        }
        return cuts;
    };
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 200; ++n)
        lengths.push_back(n);
    for (const std::size_t n : {1'000u, 4'096u, 65'536u, 65'599u, 262'144u, 299'999u})
        lengths.push_back(n);
    for (const std::size_t length : lengths) {
        SCOPED_TRACE(length);
        const auto whole =
            platform::sha256(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), length));
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
        Sha256Stream alone;
        std::size_t at = 0;
        for (const std::size_t piece : piecesOf(length)) {
            alone.update({bytes + at, piece});
            at += piece;
        }
        EXPECT_EQ(alone.finish(), whole);

        // The second stream runs over other bytes, with pieces of its own.
        const std::size_t otherLength = (length * 7 + 13) % 200'000;
        const auto other = platform::sha256(std::span(bytes + 17, otherLength));
        Sha256Stream a, b;
        std::size_t atA = 0, atB = 0;
        // The streams end at different times, so one side may pass empty pieces while the other
        // still has bytes; a random size of 0 does the same.
        while (atA < length || atB < otherLength) {
            const std::size_t pieceA = std::min<std::size_t>(length - atA, random() % 70'000);
            const std::size_t pieceB = std::min<std::size_t>(otherLength - atB, random() % 70'000);
            Sha256Stream::updatePair(a, {bytes + atA, pieceA}, b, {bytes + 17 + atB, pieceB});
            atA += pieceA;
            atB += pieceB;
        }
        EXPECT_EQ(a.finish(), whole);
        EXPECT_EQ(b.finish(), other);
    }
}

// A copy taken at any point, mid-block too, goes on apart: each gives the digest of what
// it took, and the original is not changed by the copy's bytes.
TEST(Sha256Stream, ACopyGoesOnApartFromItsOriginal) {
    const std::string data = testing::patternBytes(200'000, 5);
    const std::string other = testing::patternBytes(200'000, 6);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
    const auto* otherBytes = reinterpret_cast<const std::uint8_t*>(other.data());
    for (const std::size_t at : {0u, 1u, 63u, 64u, 100u, 4'096u, 65'537u}) {
        SCOPED_TRACE(at);
        Sha256Stream original;
        original.update({bytes, at});
        Sha256Stream copied = original.copy();
        // The copy is fed first, so any state it still shared with the original would spoil the
        // original's digest below.
        copied.update({otherBytes + at, 100'000});
        original.update({bytes + at, 100'000});
        std::string mixed = data.substr(0, at) + other.substr(at, 100'000);
        EXPECT_EQ(copied.finish(), platform::sha256(bytesOf(mixed)));
        EXPECT_EQ(original.finish(), platform::sha256(bytesOf(data.substr(0, at + 100'000))));
    }
}

}  // namespace
}  // namespace brivane
