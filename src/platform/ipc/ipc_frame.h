// The frames of the local XPC stand-in. Every frame is a 32-bit big-endian length (of
// everything after it), a 32-bit big-endian call id and one code byte, then the
// payload. Requests carry an IpcMethod code, replies an IpcReplyKind code; a reply
// echoes the call id of its request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/ipc/ipc_types.h"

namespace brivane::platform {

inline constexpr std::size_t kIpcFrameHeaderBytes = 9;

struct IpcFrameHeader {
    std::uint32_t callId = 0;
    std::uint8_t code = 0;
    std::size_t payloadBytes = 0;
};

// The header of a frame, or no value when its length is too short to hold the call id
// and code, or announces a payload above `maxPayloadBytes`.
std::optional<IpcFrameHeader> decodeIpcFrameHeader(
    std::span<const std::uint8_t, kIpcFrameHeaderBytes> header, std::size_t maxPayloadBytes);

// Header and payload in one buffer. Throws IpcError (requestTooLarge) for a payload
// that the length field cannot describe.
IpcBytes encodeIpcFrame(std::uint32_t callId, std::uint8_t code,
                        std::span<const std::uint8_t> payload);

IpcBytes encodeIpcRequestFrame(std::uint32_t callId, IpcMethod method,
                               std::span<const std::uint8_t> payload);

// A reply's kind code and body: bytes as they are, an error as the compact JSON object
// {"code", "description", "domain"}, an integer as 8 big-endian bytes, empty as nothing.
std::uint8_t ipcReplyKindCode(const IpcReply& reply);
IpcBytes encodeIpcReplyBody(const IpcReply& reply);
IpcBytes encodeIpcReplyFrame(std::uint32_t callId, const IpcReply& reply);

// The reply a kind code and body describe, or no value for an unknown kind or a body
// that does not fit it.
std::optional<IpcReply> decodeIpcReplyBody(std::uint8_t kind, std::span<const std::uint8_t> body);

}  // namespace brivane::platform
