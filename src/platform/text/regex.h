// Regular expressions in the platform's dialect (ICU), compiled once and usable from
// many threads at the same time. A pattern that fails to compile gives an invalid
// Regex that says why; it matches nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brivane::platform {

enum class RegexOptions : std::uint32_t {
    none = 0,
    caseInsensitive = 1u << 0,
    allowCommentsAndWhitespace = 1u << 1,
    ignoreMetacharacters = 1u << 2,  // the pattern is a literal text
    dotMatchesLineSeparators = 1u << 3,
    anchorsMatchLines = 1u << 4,  // ^ and $ at every line
    useUnixLineSeparators = 1u << 5,
    useUnicodeWordBoundaries = 1u << 6,
};

constexpr RegexOptions operator|(RegexOptions a, RegexOptions b) {
    return static_cast<RegexOptions>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
constexpr bool hasOption(RegexOptions set, RegexOptions option) {
    return (static_cast<std::uint32_t>(set) & static_cast<std::uint32_t>(option)) != 0;
}

// A span of the searched text in UTF-8 bytes.
struct TextRange {
    std::size_t location = 0;
    std::size_t length = 0;
    std::size_t end() const { return location + length; }
    bool operator==(const TextRange&) const = default;
};

struct RegexMatch {
    // ranges[0] is the whole match, ranges[i] capture group i; a group that took no
    // part in the match has no range.
    std::vector<std::optional<TextRange>> ranges;

    TextRange range() const { return ranges.empty() || !ranges[0] ? TextRange{} : *ranges[0]; }
    // The text of group `index` within `text` (the text that was searched), if it took part.
    std::optional<std::string> group(std::string_view text, std::size_t index = 0) const;
};

class Regex {
  public:
    static Regex compile(std::string_view pattern, RegexOptions options = RegexOptions::none);

    bool isValid() const { return impl_ != nullptr; }
    // Why the pattern failed to compile; empty for a valid one.
    const std::string& errorDescription() const { return error_; }
    const std::string& pattern() const { return pattern_; }
    std::size_t captureGroupCount() const;

    // The whole text matches.
    bool matches(std::string_view text) const;
    // The pattern is found somewhere in the text.
    bool search(std::string_view text) const;
    std::optional<RegexMatch> firstMatch(std::string_view text) const;
    // Every non-overlapping match, left to right.
    std::vector<RegexMatch> findAll(std::string_view text) const;

  private:
    struct Impl;
    Regex() = default;

    std::shared_ptr<const Impl> impl_;
    std::string pattern_;
    std::string error_;
};

}  // namespace brivane::platform
