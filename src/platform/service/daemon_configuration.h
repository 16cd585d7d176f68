// The root-owned configuration file of a daemon the application registers: what the
// daemon must know that differs from one installation to the next (today, who may
// connect to it). The application writes it when it registers the daemon, as its own
// fixed text (never a file of the bundle's, which its user can write); the daemon reads
// it at start. Its format, one setting a line:
//   # comment
//   BRIVANE_HELPER_CLIENT_REQUIREMENT=uid=1000 exe="/opt/brivane/bin/brivane" sha256=…
// Blank lines and lines starting with "#" are ignored; any other line is KEY=value,
// each known key at most once.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/error.h"

namespace brivane::platform {

// A configuration file that is unsafe to trust, or that does not parse.
class DaemonConfigurationError : public Error {
  public:
    using Error::Error;
};

struct DaemonConfiguration {
    static constexpr std::string_view clientRequirementKey = "BRIVANE_HELPER_CLIENT_REQUIREMENT";
    static constexpr std::size_t maxFileBytes = 64 * 1024;

    // The requirement as written, not yet trimmed; absent when the file names none.
    std::optional<std::string> clientRequirement;

    // Throws DaemonConfigurationError for an unknown or repeated key, or a line that is
    // not KEY=value.
    static DaemonConfiguration parse(std::string_view text);

    // The whole file that names this requirement: fixed comments, then the one setting.
    // Throws DaemonConfigurationError when the requirement would not stay on its line (a
    // line feed or carriage return).
    static std::string text(std::string_view clientRequirement);

    bool operator==(const DaemonConfiguration&) const = default;
};

// Where the daemon of this name finds its configuration: /etc/brivane/<name>.conf under
// the system root.
std::string daemonConfigurationFolder();
std::string daemonConfigurationPath(std::string_view daemonName);

// The configuration at `path`, or no value when there is no file there (nor its folder).
// The file is trusted only as root (or this process's own user) left it: every folder
// below the system root on the way and the file itself belong to one of them and are
// writable by nobody else, no symbolic link is followed, and the file has no other
// name. Anything else throws DaemonConfigurationError saying what is wrong.
std::optional<DaemonConfiguration> readDaemonConfiguration(const std::string& path);

}  // namespace brivane::platform
