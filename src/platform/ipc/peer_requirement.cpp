#include "platform/ipc/peer_requirement.h"

#include <cstdint>
#include <limits>

namespace brivane::platform {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::optional<uid_t> parseUid(const std::string& text) {
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // (uid_t)-1 means "no user" to the kernel and cannot be a peer's id.
    if (value >= std::numeric_limits<uid_t>::max())
        return std::nullopt;
    return static_cast<uid_t>(value);
}

// Reads one value at `pos`: quoted with escapes, or bare up to the next white space.
std::optional<std::string> readValue(std::string_view text, std::size_t& pos) {
    std::string value;
    if (pos < text.size() && text[pos] == '"') {
        ++pos;
        for (;;) {
            if (pos >= text.size())
                return std::nullopt;
            const char c = text[pos++];
            if (c == '"')
                break;
            if (c == '\\') {
                if (pos >= text.size() || (text[pos] != '"' && text[pos] != '\\'))
                    return std::nullopt;
                value += text[pos++];
                continue;
            }
            value += c;
        }
        if (pos < text.size() && !isSpace(text[pos]))
            return std::nullopt;
        return value;
    }
    while (pos < text.size() && !isSpace(text[pos])) {
        if (text[pos] == '"' || text[pos] == '\\')
            return std::nullopt;
        value += text[pos++];
    }
    return value;
}

std::string quoted(const std::string& value) {
    std::string out = "\"";
    for (const char c : value) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

std::optional<PeerRequirement> PeerRequirement::parse(std::string_view text) {
    std::optional<std::string> exe;
    std::optional<std::string> digest;
    std::optional<uid_t> uid;
    bool sawUid = false;
    std::size_t pos = 0;
    for (;;) {
        while (pos < text.size() && isSpace(text[pos]))
            ++pos;
        if (pos >= text.size())
            break;
        const std::size_t equals = text.find('=', pos);
        if (equals == std::string_view::npos)
            return std::nullopt;
        const std::string_view key = text.substr(pos, equals - pos);
        pos = equals + 1;
        auto value = readValue(text, pos);
        if (!value || value->find('\0') != std::string::npos)
            return std::nullopt;
        if (key == "exe") {
            if (exe || value->empty() || value->front() != '/')
                return std::nullopt;
            exe = std::move(*value);
        } else if (key == "sha256") {
            if (digest || value->size() != 64)
                return std::nullopt;
            for (char& c : *value) {
                if (!isHexDigit(c))
                    return std::nullopt;
                if (c >= 'A' && c <= 'F')
                    c = static_cast<char>(c - 'A' + 'a');
            }
            digest = std::move(*value);
        } else if (key == "uid") {
            if (sawUid)
                return std::nullopt;
            sawUid = true;
            uid = parseUid(*value);
            if (!uid)
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (!exe || !digest)
        return std::nullopt;
    return PeerRequirement{std::move(*exe), std::move(*digest), uid};
}

std::string PeerRequirement::text() const {
    std::string out = "exe=" + quoted(executablePath) + " sha256=\"" + sha256 + "\"";
    if (uid)
        out += " uid=" + std::to_string(*uid);
    return out;
}

}  // namespace brivane::platform
