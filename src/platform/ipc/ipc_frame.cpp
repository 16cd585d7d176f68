/*
 * Translates between messages and their bytes on the wire, for both ends of a connection. Encoding
 * builds the body first, then puts the length, call id and code in front of it. Decoding takes two
 * steps: the header yields the body size the caller has to read, and the header's code then
 * selects how that body is interpreted. Malformed input gives no value, while a payload too large
 * to encode throws.
 */
#include "platform/ipc/ipc_frame.h"

#include <limits>

#include "platform/text/json.h"

namespace brivane::platform {

namespace {

// Four bytes of call id and one of code. The length field counts these but not its own four bytes,
// so it is this much larger than the payload.
constexpr std::size_t kCallIdAndCodeBytes = 5;

// Needs four readable bytes at the pointer; the highest byte comes first, matching appendUint32.
std::uint32_t readUint32(const std::uint8_t* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

void appendUint32(IpcBytes& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 24));
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

}  // namespace

std::optional<IpcFrameHeader> decodeIpcFrameHeader(
    std::span<const std::uint8_t, kIpcFrameHeaderBytes> header, std::size_t maxPayloadBytes) {
    const std::uint32_t length = readUint32(header.data());
    // Must come before the subtraction, which is unsigned: a length of 3 would wrap round to a
    // huge payload size.
    if (length < kCallIdAndCodeBytes)
        return std::nullopt;
    // A length of 12 leaves a payload of 7 bytes.
    const std::size_t payload = length - kCallIdAndCodeBytes;
    if (payload > maxPayloadBytes)
        return std::nullopt;
    return IpcFrameHeader{readUint32(header.data() + 4), header[8], payload};
}

IpcBytes encodeIpcFrame(std::uint32_t callId, std::uint8_t code,
                        std::span<const std::uint8_t> payload) {
    // Keeps the sum written below within 32 bits; the largest payload accepted is 4294967290
    // bytes. Beyond that the cast would cut the length short and the reader would lose the frame
    // boundary.
    if (payload.size() > std::numeric_limits<std::uint32_t>::max() - kCallIdAndCodeBytes) {
        throw IpcError(IpcError::Kind::requestTooLarge, "The message is too large to send.");
    }
    IpcBytes frame;
    frame.reserve(kIpcFrameHeaderBytes + payload.size());
    appendUint32(frame, static_cast<std::uint32_t>(payload.size() + kCallIdAndCodeBytes));
    appendUint32(frame, callId);
    frame.push_back(code);
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

IpcBytes encodeIpcRequestFrame(std::uint32_t callId, IpcMethod method,
                               std::span<const std::uint8_t> payload) {
    return encodeIpcFrame(callId, static_cast<std::uint8_t>(method), payload);
}

// The position of the alternative inside IpcReply is the code on the wire, and decodeIpcReplyBody
// reads it as an IpcReplyKind. The two orders must therefore match, and reordering either one
// alone breaks the protocol.
std::uint8_t ipcReplyKindCode(const IpcReply& reply) {
    return static_cast<std::uint8_t>(reply.index());
}

IpcBytes encodeIpcReplyBody(const IpcReply& reply) {
    if (const auto* data = std::get_if<IpcBytes>(&reply))
        return *data;
    if (const auto* error = std::get_if<IpcRemoteError>(&reply)) {
        Json object = Json::object();
        object["domain"] = error->domain;
        object["code"] = error->code;
        object["description"] = error->description;
        std::string text;
        try {
            text = jsonText(object, JsonStyle::compact, JsonSlashes::plain);
        } catch (const JsonError&) {
            // A description that is not UTF-8 must not cost the client its reply.
            object["description"] = "(description is not valid UTF-8)";
            // The exception does not tell which string was bad, so both are replaced; the numeric
            // code still gets through.
            object["domain"] = "(domain is not valid UTF-8)";
            text = jsonText(object, JsonStyle::compact, JsonSlashes::plain);
        }
        return IpcBytes(text.begin(), text.end());
    }
    if (const auto* integer = std::get_if<std::int64_t>(&reply)) {
        // Going through the unsigned type keeps the bit pattern, so -1 becomes eight 0xFF bytes.
        const auto value = static_cast<std::uint64_t>(*integer);
        IpcBytes body;
        // Shifts run from 56 down to 0, highest byte first: 258 ends in the bytes 1 and 2 after
        // six zeros.
        for (int shift = 56; shift >= 0; shift -= 8)
            body.push_back(static_cast<std::uint8_t>(value >> shift));
        return body;
    }
    return {};
}

IpcBytes encodeIpcReplyFrame(std::uint32_t callId, const IpcReply& reply) {
    return encodeIpcFrame(callId, ipcReplyKindCode(reply), encodeIpcReplyBody(reply));
}

// A kind outside the enumeration matches no case and reaches the final return without a value.
std::optional<IpcReply> decodeIpcReplyBody(std::uint8_t kind, std::span<const std::uint8_t> body) {
    switch (static_cast<IpcReplyKind>(kind)) {
        case IpcReplyKind::data:
            return IpcReply(IpcBytes(body.begin(), body.end()));
        case IpcReplyKind::error: {
            try {
                const Json object = parseJson(
                    std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
                if (!object.is_object())
                    return std::nullopt;
                const auto domain = optionalString(object, "domain");
                const auto description = optionalString(object, "description");
                const auto code = object.find("code");
                if (!domain || !description || code == object.end() || !code->is_number_integer())
                    return std::nullopt;
                // A number above 9223372036854775807 does not fit the signed code and would turn
                // negative in the conversion, so it is rejected first.
                if (code->is_number_unsigned() &&
                    code->get<std::uint64_t>() >
                        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                    return std::nullopt;
                }
                return IpcReply(IpcRemoteError{*domain, code->get<std::int64_t>(), *description});
            } catch (const JsonError&) {
                return std::nullopt;
            }
        }
        case IpcReplyKind::integer: {
            // Exactly eight bytes are required; a shorter body would otherwise decode to a wrong
            // number, and a longer one would push its leading bytes out.
            if (body.size() != 8)
                return std::nullopt;
            std::uint64_t value = 0;
            for (const std::uint8_t byte : body)
                value = (value << 8) | byte;
            // The cast restores the sign, so eight 0xFF bytes come back as -1.
            return IpcReply(static_cast<std::int64_t>(value));
        }
        case IpcReplyKind::empty:
            if (!body.empty())
                return std::nullopt;
            return IpcReply(std::monostate{});
    }
    return std::nullopt;
}

}  // namespace brivane::platform
