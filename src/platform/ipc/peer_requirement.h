// The client requirement of a listener, this platform's counterpart of a code-signing
// requirement. It names who may connect, by the peer's user id as the kernel reports
// it: one or more uids, or the members of a group. The client's executable path and
// the SHA-256 of that file may be added as a second check; on their own they prove
// nothing here, since any user can run, or preload code into, the named binary.
// Written as key=value pairs separated by white space:
//   uid=501                      the user 501
//   uid=0,501                    either of two users
//   group=brivane                members of the group brivane
//   uid=501 exe="/usr/lib/brivane/brivane" sha256="3a7bd3e2…"
// Each key may appear once; exe and sha256 come together. A value is either in double
// quotes (with \" and \\ as escapes) or bare. A requirement that names no uid and no
// group parses, but admits nobody.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brivane::platform {

struct PeerRequirement {
    struct Executable {
        std::string path;    // absolute, compared byte for byte with the kernel's path
        std::string sha256;  // 64 lower-case hex digits
        bool operator==(const Executable&) const = default;
    };

    // Admitted users, in the order given, without repeats.
    std::vector<uid_t> uids;
    // Admitted group: its members by the account database, and peers running with it
    // as their group id.
    std::optional<std::string> group;
    // The second check, made only for a peer the uids or the group admit.
    std::optional<Executable> executable;

    // Whether anyone at all can be admitted.
    bool namesClients() const { return !uids.empty() || group.has_value(); }

    // The requirement a text describes, or no value when it does not parse: an unknown
    // or repeated key, an empty or repeated uid, a uid that is not plain ASCII digits
    // within range, a group name that is not a plain account name, exe without sha256
    // or the other way round, a relative path, a digest that is not 64 hex digits.
    // `error` receives why it does not parse.
    static std::optional<PeerRequirement> parse(std::string_view text,
                                                std::string* error = nullptr);

    // The canonical text, which parses back to the same requirement.
    std::string text() const;

    bool operator==(const PeerRequirement&) const = default;
};

}  // namespace brivane::platform
