// Standard SHA-256 of a byte stream, fed in pieces, that can advance two streams at once
// on one core. With the processor's SHA instructions each round of a stream waits for the
// one before it, so a second stream's rounds fill those waits and two streams cost little
// more than one; without them the work goes to OpenSSL, one stream at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/core/digest.h"

namespace brivane {

class Sha256Stream {
  public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(Sha256Stream&&) noexcept;
    Sha256Stream& operator=(Sha256Stream&&) noexcept;

    void update(std::span<const std::uint8_t> bytes);
    // `a` takes `bytesA` and `b` takes `bytesB`, side by side where both have whole blocks.
    static void updatePair(Sha256Stream& a, std::span<const std::uint8_t> bytesA, Sha256Stream& b,
                           std::span<const std::uint8_t> bytesB);
    // The digest of everything fed; the stream is spent.
    platform::Sha256Digest finish();
    // A stream that has taken what this one has taken, to go on apart from it.
    Sha256Stream copy() const;

    // Whether this processor's SHA instructions do the work.
    static bool usesShaInstructions();

  private:
    struct OpenSslContext;
    // Feeds `bytes` up to the end of the partial block, or whole blocks; returns how many
    // bytes it took.
    std::size_t feedPartial(std::span<const std::uint8_t> bytes);

    std::uint32_t state_[8];
    std::uint8_t pending_[64];
    std::size_t pendingLength_ = 0;
    std::uint64_t totalLength_ = 0;
    std::unique_ptr<OpenSslContext> openSsl_;  // without the SHA instructions
};

}  // namespace brivane
