/*
 * Orders version texts by cutting them at the dots and comparing the pieces as numbers. A build in
 * trailing brackets is split off first and consulted only after the versions tie. The strict
 * integer parser serves both the comparison, where a failed piece becomes 0, and the numeric test,
 * where it rejects the whole text.
 */
#include "applications/updates/version_comparison.h"

#include <limits>
#include <string>
#include <vector>

#include "platform/text/text.h"

namespace brivane {
namespace {

std::vector<std::string_view> pieces(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    // The bound includes the size because a trailing dot moves start there: for "1." the last
    // round finds an empty piece, drops it and stops. "1..2" gives "1" and "2".
    while (start <= text.size()) {
        const std::size_t dot = text.find('.', start);
        const std::size_t end = dot == std::string_view::npos ? text.size() : dot;
        if (end > start)
            out.push_back(text.substr(start, end - start));
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    return out;
}

}  // namespace

std::optional<std::int64_t> parseDecimalInt64(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Catches the empty text and a lone sign. A second sign, as in "+-5", fails the digit test
    // below.
    if (text.empty())
        return std::nullopt;
    // Accumulated as a negative number, which reaches the minimum without overflow.
    std::int64_t value = 0;
    constexpr std::int64_t minimum = std::numeric_limits<std::int64_t>::min();
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        // Tests before multiplying, since signed overflow is undefined. At -922337203685477580 a
        // next digit 8 is accepted and lands exactly on the minimum; a 9 makes the limit
        // -922337203685477579, so the text is refused.
        if (value < (minimum + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    // "9223372036854775808" without a minus ends at the minimum, which has no positive
    // counterpart, so negating it would overflow.
    if (value == minimum)
        return std::nullopt;
    return -value;
}

namespace {

int comparePieces(std::string_view first, std::string_view second) {
    const auto a = pieces(first);
    const auto b = pieces(second);
    const std::size_t length = a.size() > b.size() ? a.size() : b.size();
    // Runs over the longer list, so "1.2" equals "1.2.0", while "1.2" against "1.2.1" compares 0
    // with 1 and gives -1.
    for (std::size_t i = 0; i < length; ++i) {
        const std::int64_t left = i < a.size() ? parseDecimalInt64(a[i]).value_or(0) : 0;
        const std::int64_t right = i < b.size() ? parseDecimalInt64(b[i]).value_or(0) : 0;
        if (left != right)
            return left < right ? -1 : 1;
    }
    return 0;
}

// "5.2 (5200)": the version before the brackets, and the build inside them.
struct BracketedVersion {
    std::string_view version;
    std::string_view build;
};

BracketedVersion splitBracketedBuild(std::string_view text) {
    const std::size_t open = text.rfind('(');
    // A bracket at the very start leaves no version before it, so "(5200)" is kept whole as the
    // version, with no build.
    if (text.empty() || text.back() != ')' || open == std::string_view::npos || open == 0)
        return {text, {}};
    std::string_view version = text.substr(0, open);
    while (!version.empty() && version.back() == ' ')
        version.remove_suffix(1);
    if (version.empty())
        return {text, {}};
    // In "5.2 (5200)" the bracket is at 4 and the size is 10, so 4 characters are taken from
    // position 5: "5200".
    return {version, text.substr(open + 1, text.size() - open - 2)};
}

}  // namespace

int compareVersions(std::string_view first, std::string_view second) {
    const BracketedVersion a = splitBracketedBuild(first);
    const BracketedVersion b = splitBracketedBuild(second);
    if (const int order = comparePieces(a.version, b.version); order != 0)
        return order;
    // The builds decide only between two versions that both name theirs.
    if (a.build.empty() || b.build.empty())
        return 0;
    return comparePieces(a.build, b.build);
}

bool isUnstableVersion(std::string_view version) {
    const std::string lower = platform::lowercased(std::string(version));
    for (std::string_view marker :
         {"demo", "beta", "alpha", "rc", "dev", "preview", "nightly", "snapshot"}) {
        const std::string m(marker);
        if (lower.find("-" + m) != std::string::npos || lower.find("." + m) != std::string::npos)
            return true;
        // A marker at the very end counts without a separator, so "7.0rc" matches here, while
        // "5.0-beta2" matches the test above.
        if (lower.size() >= m.size() && lower.compare(lower.size() - m.size(), m.size(), m) == 0)
            return true;
    }
    return false;
}

bool isNumericDottedVersion(std::string_view text) {
    if (text.empty())
        return false;
    for (const auto piece : pieces(text))
        if (!parseDecimalInt64(piece))
            return false;
    return true;
}

}  // namespace brivane
