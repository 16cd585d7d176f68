// The client requirement of a listener, this platform's counterpart of a code-signing
// requirement: the client's executable path and the SHA-256 of that file, optionally
// its user id. Written as key=value pairs separated by white space, for example
//   exe="/usr/lib/brivane/brivane" sha256="3a7bd3e2…" uid=501
// A value is either in double quotes (with \" and \\ as escapes) or bare.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace brivane::platform {

struct PeerRequirement {
    std::string executablePath;  // absolute, compared byte for byte with the kernel's path
    std::string sha256;          // 64 lower-case hex digits
    std::optional<uid_t> uid;

    // The requirement a text describes, or no value when it does not parse: an unknown
    // or repeated key, a missing exe or sha256, a relative path, a digest that is not 64
    // hex digits, a uid that is not plain ASCII digits within range. A requirement that
    // does not parse admits nobody.
    static std::optional<PeerRequirement> parse(std::string_view text);

    // The canonical text, which parses back to the same requirement.
    std::string text() const;

    bool operator==(const PeerRequirement&) const = default;
};

}  // namespace brivane::platform
