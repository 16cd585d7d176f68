// Keeping a file that cannot be read: before a fresh one takes its place, the old one is
// renamed beside itself under a name that says why and when, so nothing the user had is
// lost and an earlier kept copy is never replaced.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/error.h"

namespace brivane::platform {

class SetAsideError : public Error {
  public:
    using Error::Error;
};

// "<stem>.<label>-<YYYYMMDD-HHMMSS><extension>" in UTC, for example
// "com.brivane.mac.unreadable-20261217-093000.plist"; "-2", "-3" ... after the time when
// that name is taken.
std::string setAsideName(std::string_view fileName, std::string_view label, WallTime now,
                         int attempt = 1);

// Renames `path` to the first free setAsideName in its folder, never replacing an entry,
// and returns the new path. Throws SetAsideError naming the path when it cannot.
std::string setAsideUnderDatedName(const std::string& path, std::string_view label, WallTime now);

// Every copy of `path` that setAsideUnderDatedName kept under `label` in its folder, as
// paths, oldest first; none when the folder cannot be listed.
std::vector<std::string> keptCopiesOf(const std::string& path, std::string_view label);

// Renames `from` to `to` unless something is at `to`; false when nothing is at `from`.
// Throws SetAsideError on any other failure.
bool moveWithoutReplacing(const std::string& from, const std::string& to);

}  // namespace brivane::platform
