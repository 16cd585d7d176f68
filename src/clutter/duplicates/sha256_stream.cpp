/*
 * Hashes a byte stream either with the processor's SHA instructions or through an OpenSSL context,
 * a choice the constructor makes for the stream. On the first path state_ holds the running hash
 * and pending_ the bytes short of a 64-byte block; on the second the context holds everything and
 * those fields stay idle. Updates pass through feedPartial, which leaves fewer than 64 bytes
 * pending, and finish pads what is left. updatePair sends the whole blocks of two streams through
 * one two-lane call.
 */
#include "clutter/duplicates/sha256_stream.h"

#include <openssl/evp.h>

#include <cstring>
#include <new>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#define BRIVANE_SHA_INSTRUCTIONS 1
#endif

namespace brivane {

namespace {

constexpr std::uint32_t kInitialState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                            0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

#if BRIVANE_SHA_INSTRUCTIONS

alignas(16) constexpr std::uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

bool detectShaInstructions() {
    unsigned int a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return false;
    const bool ssse3 = (c & bit_SSSE3) != 0;
    const bool sse41 = (c & bit_SSE4_1) != 0;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
        return false;
    return ssse3 && sse41 && (b & bit_SHA) != 0;
}

// `blocks` 64-byte blocks of each lane's data into that lane's state. The lanes' rounds
// are written one after the other so the processor runs them side by side.
template <std::size_t Lanes>
[[gnu::target("sha,sse4.1,ssse3")]] void shaBlocks(std::uint32_t* const (&states)[Lanes],
                                                   const std::uint8_t* const (&data)[Lanes],
                                                   std::size_t blocks) {
    // Reverses the bytes inside each 32-bit word, since SHA-256 reads big-endian words: the bytes
    // 61 62 63 80 load as 0x61626380.
    const __m128i byteOrder = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i abef[Lanes], cdgh[Lanes];
    for (std::size_t lane = 0; lane < Lanes; ++lane) {
        // The round instruction wants the state as ABEF and CDGH rather than A to H in order. The
        // variable names list the words from the highest to the lowest.
        __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(states[lane]));
        __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(states[lane] + 4));
        dcba = _mm_shuffle_epi32(dcba, 0xB1);  // CDAB
        hgfe = _mm_shuffle_epi32(hgfe, 0x1B);  // EFGH
        abef[lane] = _mm_alignr_epi8(dcba, hgfe, 8);
        cdgh[lane] = _mm_blend_epi16(hgfe, dcba, 0xF0);
    }
    for (std::size_t block = 0; block < blocks; ++block) {
        __m128i savedAbef[Lanes], savedCdgh[Lanes], words[Lanes][4];
        for (std::size_t lane = 0; lane < Lanes; ++lane) {
            // SHA-256 adds the state from before the block to the result of its 64 rounds, so it
            // is kept here.
            savedAbef[lane] = abef[lane];
            savedCdgh[lane] = cdgh[lane];
        }
#pragma GCC unroll 16
        // Each group does four rounds. `words` is a ring of four vectors with the latest 16
        // schedule words, so group 4 reuses the slot of group 0.
        for (std::size_t group = 0; group < 16; ++group) {
            const __m128i constants =
                _mm_load_si128(reinterpret_cast<const __m128i*>(kRoundConstants + 4 * group));
#pragma GCC unroll 4
            for (std::size_t lane = 0; lane < Lanes; ++lane) {
                __m128i* const w = words[lane];
                if (group < 4)
                    w[group] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(
                                                    data[lane] + 64 * block + 16 * group)),
                                                byteOrder);
                __m128i message = _mm_add_epi32(w[group % 4], constants);
                // Two rounds turn the old ABEF into the new CDGH, so the result goes into the cdgh
                // variable and the two swap roles. The second call below swaps them back.
                cdgh[lane] = _mm_sha256rnds2_epu32(cdgh[lane], abef[lane], message);
                // Completes the four words of the next group. At group 3 these are words 16 to 19:
                // `carried` is words 9 to 12, the ones seven places back, and msg2 adds the part
                // from two places back. It must run before msg1 below changes the slot that
                // `carried` reads.
                if (group >= 3 && group <= 14) {
                    const __m128i carried = _mm_alignr_epi8(w[group % 4], w[(group + 3) % 4], 4);
                    w[(group + 1) % 4] = _mm_sha256msg2_epu32(
                        _mm_add_epi32(w[(group + 1) % 4], carried), w[group % 4]);
                }
                // The round instruction reads only the two low words, so the upper two move down
                // for the second pair of rounds.
                message = _mm_shuffle_epi32(message, 0x0E);
                abef[lane] = _mm_sha256rnds2_epu32(abef[lane], cdgh[lane], message);
                // Starts the words needed three groups later: group 1 prepares words 16 to 19 from
                // words 0 to 4, and group 12 prepares the last four.
                if (group >= 1 && group <= 12)
                    w[(group + 3) % 4] = _mm_sha256msg1_epu32(w[(group + 3) % 4], w[group % 4]);
            }
        }
        for (std::size_t lane = 0; lane < Lanes; ++lane) {
            abef[lane] = _mm_add_epi32(abef[lane], savedAbef[lane]);
            cdgh[lane] = _mm_add_epi32(cdgh[lane], savedCdgh[lane]);
        }
    }
    // Undoes the rearrangement from the start, so states hold A to H in order again between calls.
    for (std::size_t lane = 0; lane < Lanes; ++lane) {
        const __m128i feba = _mm_shuffle_epi32(abef[lane], 0x1B);
        const __m128i dchg = _mm_shuffle_epi32(cdgh[lane], 0xB1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(states[lane]),
                         _mm_blend_epi16(feba, dchg, 0xF0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(states[lane] + 4),
                         _mm_alignr_epi8(dchg, feba, 8));
    }
}

#endif

// Detected once per process, so all streams take the same path; copy() relies on that.
bool shaInstructions() {
#if BRIVANE_SHA_INSTRUCTIONS
    static const bool available = detectShaInstructions();
    return available;
#else
    return false;
#endif
}

void compressBlocks(std::uint32_t* state, const std::uint8_t* data, std::size_t blocks) {
#if BRIVANE_SHA_INSTRUCTIONS
    std::uint32_t* const states[1] = {state};
    const std::uint8_t* const lanes[1] = {data};
    shaBlocks<1>(states, lanes, blocks);
#else
    (void)state, (void)data, (void)blocks;
#endif
}

// Both inputs must hold at least `blocks` whole blocks, as one count drives both lanes.
void compressBlockPairs(std::uint32_t* stateA, const std::uint8_t* dataA, std::uint32_t* stateB,
                        const std::uint8_t* dataB, std::size_t blocks) {
#if BRIVANE_SHA_INSTRUCTIONS
    std::uint32_t* const states[2] = {stateA, stateB};
    const std::uint8_t* const lanes[2] = {dataA, dataB};
    shaBlocks<2>(states, lanes, blocks);
#else
    (void)stateA, (void)dataA, (void)stateB, (void)dataB, (void)blocks;
#endif
}

}  // namespace

struct Sha256Stream::OpenSslContext {
    struct Free {
        void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    };
    std::unique_ptr<EVP_MD_CTX, Free> context{EVP_MD_CTX_new()};
};

Sha256Stream::Sha256Stream() {
    std::memcpy(state_, kInitialState, sizeof state_);
    if (!shaInstructions()) {
        openSsl_ = std::make_unique<OpenSslContext>();
        if (!openSsl_->context ||
            EVP_DigestInit_ex(openSsl_->context.get(), EVP_sha256(), nullptr) != 1)
            throw std::bad_alloc();
    }
}

// Defined here and not in the header because unique_ptr needs the complete OpenSslContext to
// destroy it.
Sha256Stream::~Sha256Stream() = default;
Sha256Stream::Sha256Stream(Sha256Stream&&) noexcept = default;
Sha256Stream& Sha256Stream::operator=(Sha256Stream&&) noexcept = default;

bool Sha256Stream::usesShaInstructions() {
    return shaInstructions();
}

// With 10 bytes pending, 100 new ones give up 54 to complete the block, and the caller offers the
// other 46 again. With none pending, 200 bytes go in as three blocks, 192 bytes, leaving 8. It
// does not touch totalLength_; callers count.
std::size_t Sha256Stream::feedPartial(std::span<const std::uint8_t> bytes) {
    if (pendingLength_ > 0 || bytes.size() < 64) {
        const std::size_t taken = std::min(bytes.size(), 64 - pendingLength_);
        std::memcpy(pending_ + pendingLength_, bytes.data(), taken);
        pendingLength_ += taken;
        if (pendingLength_ == 64) {
            compressBlocks(state_, pending_, 1);
            pendingLength_ = 0;
        }
        return taken;
    }
    const std::size_t blocks = bytes.size() / 64;
    compressBlocks(state_, bytes.data(), blocks);
    return blocks * 64;
}

void Sha256Stream::update(std::span<const std::uint8_t> bytes) {
    totalLength_ += bytes.size();
    if (openSsl_) {
        EVP_DigestUpdate(openSsl_->context.get(), bytes.data(), bytes.size());
        return;
    }
    // Ends because a non-empty span always gives up at least one byte: pendingLength_ is below 64
    // between calls.
    while (!bytes.empty())
        bytes = bytes.subspan(feedPartial(bytes));
}

void Sha256Stream::updatePair(Sha256Stream& a, std::span<const std::uint8_t> bytesA,
                              Sha256Stream& b, std::span<const std::uint8_t> bytesB) {
    // One stream passed twice must take its inputs in turn; as two lanes, both would start from
    // the same state and one result would overwrite the other.
    if (a.openSsl_ || b.openSsl_ || &a == &b) {
        a.update(bytesA);
        b.update(bytesB);
        return;
    }
    a.totalLength_ += bytesA.size();
    b.totalLength_ += bytesB.size();
    // Each stream first fills its partial block; then whole blocks go side by side.
    if (a.pendingLength_ > 0)
        bytesA = bytesA.subspan(a.feedPartial(bytesA));
    if (b.pendingLength_ > 0)
        bytesB = bytesB.subspan(b.feedPartial(bytesB));
    // A stream whose input ran out before its block filled still has bytes pending, and then no
    // blocks are paired. Otherwise 200 and 130 bytes share two blocks, leaving 72 and 2 for the
    // loops below.
    if (a.pendingLength_ == 0 && b.pendingLength_ == 0) {
        const std::size_t blocks = std::min(bytesA.size(), bytesB.size()) / 64;
        compressBlockPairs(a.state_, bytesA.data(), b.state_, bytesB.data(), blocks);
        bytesA = bytesA.subspan(blocks * 64);
        bytesB = bytesB.subspan(blocks * 64);
    }
    while (!bytesA.empty())
        bytesA = bytesA.subspan(a.feedPartial(bytesA));
    while (!bytesB.empty())
        bytesB = bytesB.subspan(b.feedPartial(bytesB));
}

Sha256Stream Sha256Stream::copy() const {
    Sha256Stream copied;
    std::memcpy(copied.state_, state_, sizeof state_);
    std::memcpy(copied.pending_, pending_, sizeof pending_);
    copied.pendingLength_ = pendingLength_;
    copied.totalLength_ = totalLength_;
    // The new stream already has its own context, made by its constructor, so the state is copied
    // across and the two stay independent.
    if (openSsl_ &&
        EVP_MD_CTX_copy_ex(copied.openSsl_->context.get(), openSsl_->context.get()) != 1)
        throw std::bad_alloc();
    return copied;
}

platform::Sha256Digest Sha256Stream::finish() {
    platform::Sha256Digest digest{};
    if (openSsl_) {
        unsigned int length = 0;
        EVP_DigestFinal_ex(openSsl_->context.get(), digest.data(), &length);
        return digest;
    }
    // Taken before the padding goes through update(), which adds to totalLength_.
    const std::uint64_t bits = totalLength_ * 8;
    std::uint8_t tail[128] = {0x80};
    // Padding brings the length to 56 past a block boundary, leaving 8 bytes for the bit count.
    // With 10 pending it is 46, ending one block; with 60 pending it is also 60, and the 68-byte
    // tail ends a second block.
    const std::size_t padding = (pendingLength_ < 56 ? 56 : 120) - pendingLength_;
    for (int i = 0; i < 8; ++i)
        tail[padding + static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    const std::uint64_t counted = totalLength_;
    update(std::span(tail, padding + 8));
    totalLength_ = counted;
    for (int i = 0; i < 8; ++i) {
        digest[static_cast<std::size_t>(4 * i)] = static_cast<std::uint8_t>(state_[i] >> 24);
        digest[static_cast<std::size_t>(4 * i + 1)] = static_cast<std::uint8_t>(state_[i] >> 16);
        digest[static_cast<std::size_t>(4 * i + 2)] = static_cast<std::uint8_t>(state_[i] >> 8);
        digest[static_cast<std::size_t>(4 * i + 3)] = static_cast<std::uint8_t>(state_[i]);
    }
    return digest;
}

}  // namespace brivane
