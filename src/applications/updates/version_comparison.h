// The one comparison of dotted version texts every update source uses, and the test a
// version fetched from a vendor must pass before it is trusted.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace brivane {

// -1, 0 or +1 as `first` is lower than, equal to or higher than `second`. Pieces between
// dots compare as signed 64-bit numbers; empty pieces are dropped, a piece that is not a
// decimal integer counts as 0, and missing pieces count as 0. A build in brackets at the
// end, "5.2 (5200)", is no piece: it decides only between equal versions that both have one.
int compareVersions(std::string_view first, std::string_view second);

// Lower-cased, the version counts as a pre-release: "-beta", ".rc", "...rc" and so on.
bool isUnstableVersion(std::string_view version);

// Non-empty, and every non-empty piece is a decimal integer.
bool isNumericDottedVersion(std::string_view text);

// An optional single "+" or "-", then ASCII digits only, within the signed 64-bit range.
std::optional<std::int64_t> parseDecimalInt64(std::string_view text);

}  // namespace brivane
