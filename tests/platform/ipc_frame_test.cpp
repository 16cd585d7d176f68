/*
 * Checks the IPC frame codec without a socket: what the encoders write must decode to the same
 * values, and what does not fit must decode to nothing. A frame is read in two steps, first the
 * fixed-size header, which yields the call id, the code and the payload size, then the body, which
 * is read according to that code. The random test drives the body decoder alone.
 */
#include "platform/ipc/ipc_frame.h"

#include <gtest/gtest.h>

#include <random>

namespace brivane::platform {
namespace {

// The fixed-size span does not check the length, so `frame` must hold at least
// kIpcFrameHeaderBytes bytes.
std::optional<IpcFrameHeader> header(const IpcBytes& frame, std::size_t max) {
    return decodeIpcFrameHeader(
        std::span<const std::uint8_t, kIpcFrameHeaderBytes>(frame.data(), kIpcFrameHeaderBytes),
        max);
}

TEST(IpcFrameTest, EveryReplyKindRoundTrips) {
    // The large negative number needs more than 32 bits, and the quotes and the slash in the
    // description must survive JSON escaping.
    const std::vector<IpcReply> replies = {
        IpcReply(IpcBytes{'{', '}'}),
        IpcReply(IpcBytes{}),
        IpcReply(IpcRemoteError{"com.brivane.apps.privileged-helper", -4, "inspect \"x\"/y"}),
        IpcReply(std::int64_t{2}),
        IpcReply(std::int64_t{-9'000'000'000}),
        IpcReply(std::monostate{}),
    };
    for (const auto& reply : replies) {
        const IpcBytes frame = encodeIpcReplyFrame(0xDEADBEEF, reply);
        const auto decoded = header(frame, 1024);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->callId, 0xDEADBEEFu);
        EXPECT_EQ(decoded->payloadBytes, frame.size() - kIpcFrameHeaderBytes);
        const auto body =
            decodeIpcReplyBody(decoded->code, std::span(frame).subspan(kIpcFrameHeaderBytes));
        ASSERT_TRUE(body);
        EXPECT_EQ(*body, reply);
    }
}

TEST(IpcFrameTest, HeadersOutsideTheLimitsAreRefused) {
    IpcBytes frame = encodeIpcRequestFrame(7, IpcMethod::trashFile, IpcBytes(100, 'x'));
    EXPECT_TRUE(header(frame, 100));
    EXPECT_FALSE(header(frame, 99));
    for (std::uint8_t length : {0, 1, 4}) {
        IpcBytes tooShort = {0, 0, 0, length, 0, 0, 0, 1, 13};
        EXPECT_FALSE(header(tooShort, 100)) << int(length);
    }
    IpcBytes huge = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1, 13};
    EXPECT_FALSE(header(huge, std::size_t{1} << 20));
}

TEST(IpcFrameTest, BodiesThatDoNotFitTheirKindAreRefused) {
    const auto bytes = [](std::string_view text) { return IpcBytes(text.begin(), text.end()); };
    EXPECT_FALSE(decodeIpcReplyBody(1, bytes("not json")));
    EXPECT_FALSE(decodeIpcReplyBody(1, bytes(R"({"domain":"d","code":1})")));
    EXPECT_FALSE(decodeIpcReplyBody(1, bytes(R"({"domain":"d","code":1.5,"description":""})")));
    EXPECT_FALSE(decodeIpcReplyBody(
        1, bytes(R"({"domain":"d","code":18446744073709551615,"description":""})")));
    // Kind 2 carries a 64-bit number, so seven bytes are one short; kind 3 carries nothing, so one
    // byte is too many; kind 4 does not exist.
    EXPECT_FALSE(decodeIpcReplyBody(2, IpcBytes(7, 0)));
    EXPECT_FALSE(decodeIpcReplyBody(3, IpcBytes{0}));
    EXPECT_FALSE(decodeIpcReplyBody(4, IpcBytes{}));
}

TEST(IpcFrameTest, RandomBytesNeverDecodeIntoNonsense) {
    std::mt19937 random(4);
    for (int round = 0; round < 2000; ++round) {
        IpcBytes bytes(random() % 64);
        for (auto& byte : bytes)
            byte = static_cast<std::uint8_t>(random());
        // The range takes in 4 and 5, which match no alternative of the reply and so must not
        // decode.
        const auto kind = static_cast<std::uint8_t>(random() % 6);
        if (const auto reply = decodeIpcReplyBody(kind, bytes)) {
            EXPECT_EQ(reply->index(), kind);
            EXPECT_EQ(encodeIpcReplyBody(*reply).empty(),
                      kind == 3 || (kind == 0 && bytes.empty()));
        }
    }
}

}  // namespace
}  // namespace brivane::platform
