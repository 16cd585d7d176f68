#include "platform/text/regex.h"

#include <unicode/regex.h>
#include <unicode/utext.h>

#include <algorithm>
#include <array>
#include <atomic>

namespace brivane::platform {

namespace {

// A compiled pattern with the matchers searches have finished with: making a matcher
// costs more than most searches on a path, so each is kept for a later search. A
// matcher serves one search at a time; each thread starts at a slot of its own, so
// threads searching the same pattern at once do not queue for one another.
class CompiledPattern {
  public:
    explicit CompiledPattern(std::unique_ptr<icu::RegexPattern> pattern)
        : pattern_(std::move(pattern)) {}
    ~CompiledPattern() {
        for (Slot& slot : slots_)
            delete slot.matcher.load();
    }
    CompiledPattern(const CompiledPattern&) = delete;
    CompiledPattern& operator=(const CompiledPattern&) = delete;

    std::unique_ptr<icu::RegexMatcher> takeMatcher(UErrorCode& status) const {
        if (icu::RegexMatcher* idle = slot().matcher.exchange(nullptr))
            return std::unique_ptr<icu::RegexMatcher>(idle);
        return std::unique_ptr<icu::RegexMatcher>(pattern_->matcher(status));
    }
    void returnMatcher(std::unique_ptr<icu::RegexMatcher> matcher) const {
        icu::RegexMatcher* empty = nullptr;
        if (slot().matcher.compare_exchange_strong(empty, matcher.get()))
            matcher.release();
    }

  private:
    static constexpr std::size_t kSlots = 16;
    // One cache line each, so threads on different slots share nothing.
    struct alignas(64) Slot {
        std::atomic<icu::RegexMatcher*> matcher{nullptr};
    };

    static std::size_t threadSlot() {
        static std::atomic<std::size_t> nextThread{0};
        thread_local const std::size_t index = nextThread.fetch_add(1) % kSlots;
        return index;
    }
    Slot& slot() const { return slots_[threadSlot()]; }

    std::unique_ptr<icu::RegexPattern> pattern_;
    mutable std::array<Slot, kSlots> slots_;
};

}  // namespace

struct Regex::Impl {
    explicit Impl(std::unique_ptr<icu::RegexPattern> compiled) : pattern(std::move(compiled)) {}
    CompiledPattern pattern;
    // For a pattern that begins with ".*" or "^.*": the rest alone, which finds a match
    // in the same texts without retrying the greedy run at every start position (that
    // made searches on long paths quadratic). Used only where no match range is reported,
    // and after "^" only on texts of one line unless "." or "^" already span lines.
    std::optional<CompiledPattern> searchPattern;
    bool searchPatternNeedsOneLine = false;
    // Text every match must hold, and whether at the start of the text: a search over a
    // text without it answers at once, before the matcher (most paths a scan asks about
    // hold none of the literals the protection patterns begin with). Lower case when the
    // pattern ignores case.
    std::string requiredLiteral;
    bool literalAtStart = false;
    bool literalIgnoresCase = false;
    // A longer literal every match holds further on, when there is one.
    std::string innerLiteral;
};

namespace {

// A pattern that begins with ".*" (or "^.*") without it. Whether a text holds a match
// is the same: the run can always match nothing, and after "^" it only has to reach the
// match across one line. A possessive ".*+" or a counted ".*{" must stay, and a literal
// pattern has no run.
struct LeadingAnyRun {
    std::string_view rest;
    bool anchored = false;
};

std::optional<LeadingAnyRun> withoutLeadingAnyRun(std::string_view pattern, RegexOptions options) {
    if (hasOption(options, RegexOptions::ignoreMetacharacters))
        return std::nullopt;
    LeadingAnyRun run;
    if (pattern.starts_with("^.*")) {
        run.anchored = true;
        pattern.remove_prefix(1);
    }
    if (!pattern.starts_with(".*"))
        return std::nullopt;
    pattern.remove_prefix(2);
    if (pattern.starts_with("+") || pattern.starts_with("{"))
        return std::nullopt;
    if (pattern.starts_with("?"))
        pattern.remove_prefix(1);
    run.rest = pattern;
    return run;
}

// Any character "." may not match: the line terminators, in UTF-8.
bool hasLineTerminator(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x0A && c <= 0x0D)
            return true;
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85)
            return true;
        if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
             static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            return true;
        }
    }
    return false;
}

// The literal a pattern's every match begins with, after an optional "^" and ".*": the
// characters up to its first operator, escaped punctuation taken as itself, ASCII only.
// None when an alternation at the top could match without it, or when comments, quoted
// runs or inline flags could hide one from the count of parentheses.
struct RequiredLiteral {
    std::string text;
    bool atStart = false;
};

bool startIsNotRequired(std::string_view pattern) {
    if (pattern.find("\\Q") != std::string_view::npos)
        return true;
    for (std::size_t at = pattern.find("(?"); at != std::string_view::npos;
         at = pattern.find("(?", at + 1)) {
        if (at + 2 >= pattern.size() ||
            std::string_view(":=!<>").find(pattern[at + 2]) == std::string_view::npos)
            return true;  // a comment or flags, "(?x)" among them
    }
    int depth = 0;
    bool inClass = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '\\') {
            ++i;
        } else if (inClass) {
            // A set inside a set ("[[x](]") ends where its own "]" does, not at the first:
            // rather than follow ICU's nesting, give no literal.
            if (c == '[')
                return true;
            inClass = c != ']';
        } else if (c == '[') {
            inClass = true;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (c == '|' && depth <= 0) {
            return true;
        }
    }
    return false;
}

// ASCII alone, whatever the process's locale: ICU folds case the same in every locale, and
// a locale's tolower may map "I" elsewhere.
char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isAsciiAlphanumeric(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::optional<RequiredLiteral> requiredLiteralOf(std::string_view pattern, RegexOptions options) {
    if (hasOption(options, RegexOptions::ignoreMetacharacters) ||
        hasOption(options, RegexOptions::allowCommentsAndWhitespace) || startIsNotRequired(pattern))
        return std::nullopt;
    RequiredLiteral literal;
    bool anchored = false;
    if (pattern.starts_with("^")) {
        anchored = true;
        pattern.remove_prefix(1);
    }
    literal.atStart = anchored && !hasOption(options, RegexOptions::anchorsMatchLines);
    if (pattern.starts_with(".*")) {
        literal.atStart = false;
        pattern.remove_prefix(2);
        if (pattern.starts_with("?") || pattern.starts_with("+"))
            pattern.remove_prefix(1);
    }
    constexpr std::string_view kOperators = ".[](){}*+?|^$\\";
    constexpr std::string_view kQuantifiers = "?*{";
    std::size_t i = 0;
    while (i < pattern.size()) {
        char c = pattern[i];
        std::size_t width = 1;
        if (c == '\\') {
            // Only escaped punctuation stands for itself: a letter or digit names a class,
            // a reference or a quoted run.
            if (i + 1 >= pattern.size())
                break;
            c = pattern[i + 1];
            if (isAsciiAlphanumeric(c) || static_cast<unsigned char>(c) >= 0x80)
                break;
            width = 2;
        } else if (kOperators.find(c) != std::string_view::npos ||
                   static_cast<unsigned char>(c) >= 0x80) {
            break;
        }
        // A character a quantifier may leave out is not required.
        if (i + width < pattern.size() &&
            kQuantifiers.find(pattern[i + width]) != std::string_view::npos)
            break;
        literal.text.push_back(hasOption(options, RegexOptions::caseInsensitive) ? asciiLower(c)
                                                                                 : c);
        i += width;
    }
    if (literal.text.empty())
        return std::nullopt;
    return literal;
}

// The longest literal run a match must hold anywhere, outside every group and not left
// optional by a quantifier: "^.*/(?:x)?com\.vendor\.App[0-9]*$" must hold
// "com.vendor.app" though it begins with only "/". Read after the checks of
// requiredLiteralOf (no alternation at the top, no quoted runs, flags or nested sets);
// an escape that may take arguments ends the reading with what was found before it.
std::string longestRequiredLiteralOf(std::string_view pattern, RegexOptions options) {
    const bool ignoresCase = hasOption(options, RegexOptions::caseInsensitive);
    constexpr std::string_view kPlainEscapes = "dDwWsShHvVRXbBAzZG";
    std::string best;
    std::string run;
    int depth = 0;
    bool lastWasLiteral = false;
    const auto commit = [&] {
        if (run.size() > best.size())
            best = run;
        run.clear();
        lastWasLiteral = false;
    };
    std::size_t i = 0;
    while (i < pattern.size()) {
        char c = pattern[i];
        if (c == '\\') {
            if (i + 1 >= pattern.size())
                break;
            const char escaped = pattern[i + 1];
            if (static_cast<unsigned char>(escaped) >= 0x80)
                break;
            i += 2;
            if (isAsciiAlphanumeric(escaped)) {
                if (kPlainEscapes.find(escaped) == std::string_view::npos)
                    break;
                commit();
                continue;
            }
            c = escaped;
        } else if (c == '[') {
            std::size_t j = i + 1;
            if (j < pattern.size() && pattern[j] == '^')
                ++j;
            if (j < pattern.size() && pattern[j] == ']')
                ++j;
            while (j < pattern.size() && pattern[j] != ']')
                j += pattern[j] == '\\' ? 2 : 1;
            if (j >= pattern.size())
                break;
            i = j + 1;
            commit();
            continue;
        } else if (c == '?' || c == '*' || c == '{') {
            // The character before may be left out.
            if (lastWasLiteral && depth == 0)
                run.pop_back();
            commit();
            if (c == '{') {
                const std::size_t close = pattern.find('}', i);
                if (close == std::string_view::npos)
                    break;
                i = close + 1;
            } else {
                ++i;
            }
            continue;
        } else if (c == '+' || c == '.' || c == '^' || c == '$' || c == '|' || c == '(' ||
                   c == ')' || static_cast<unsigned char>(c) >= 0x80) {
            if (c == '(')
                ++depth;
            if (c == ')')
                --depth;
            commit();
            ++i;
            while (i < pattern.size() && (static_cast<unsigned char>(pattern[i]) & 0xC0) == 0x80)
                ++i;
            continue;
        } else {
            ++i;
        }
        if (depth != 0) {
            lastWasLiteral = false;
            continue;
        }
        run.push_back(ignoresCase ? asciiLower(c) : c);
        lastWasLiteral = true;
    }
    commit();
    return best;
}

// Every byte read, none branched on: a scan asks this of each path for every pattern.
bool isAscii(std::string_view text) {
    unsigned char high = 0;
    for (const char c : text)
        high |= static_cast<unsigned char>(c);
    return high < 0x80;
}

// Whether the text holds the lower-case ASCII literal, ASCII letters compared without case.
bool holdsIgnoringAsciiCase(std::string_view text, std::string_view literal) {
    if (literal.size() > text.size())
        return false;
    const char first = literal.front();
    const char firstUpper =
        first >= 'a' && first <= 'z' ? static_cast<char>(first - 'a' + 'A') : first;
    const std::size_t last = text.size() - literal.size();
    for (std::size_t at = 0; at <= last; ++at) {
        if (text[at] != first && text[at] != firstUpper)
            continue;
        std::size_t k = 1;
        while (k < literal.size() && asciiLower(text[at + k]) == literal[k])
            ++k;
        if (k == literal.size())
            return true;
    }
    return false;
}

// Whether the text may hold a match, by the literal every match holds. Ignoring case,
// only an ASCII text is judged: other characters may fold onto ASCII letters (the Kelvin
// sign onto "k").
bool mayMatch(const std::string& literal, bool atStart, bool ignoresCase, std::string_view text) {
    if (literal.empty())
        return true;
    if (!ignoresCase)
        return atStart ? text.starts_with(literal) : text.find(literal) != std::string_view::npos;
    if (!isAscii(text))
        return true;
    const auto sameLetter = [](char a, char b) { return asciiLower(a) == b; };
    if (atStart)
        return text.size() >= literal.size() &&
               std::equal(literal.begin(), literal.end(), text.begin(),
                          [&](char l, char t) { return sameLetter(t, l); });
    return holdsIgnoringAsciiCase(text, literal);
}

std::unique_ptr<icu::RegexPattern> compilePattern(std::string_view pattern, uint32_t flags,
                                                  UParseError& parseError, UErrorCode& status) {
    const icu::UnicodeString source = icu::UnicodeString::fromUTF8(
        icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size())));
    return std::unique_ptr<icu::RegexPattern>(
        icu::RegexPattern::compile(source, flags, parseError, status));
}

uint32_t icuFlags(RegexOptions options) {
    uint32_t flags = 0;
    if (hasOption(options, RegexOptions::caseInsensitive))
        flags |= UREGEX_CASE_INSENSITIVE;
    if (hasOption(options, RegexOptions::allowCommentsAndWhitespace))
        flags |= UREGEX_COMMENTS;
    if (hasOption(options, RegexOptions::ignoreMetacharacters))
        flags |= UREGEX_LITERAL;
    if (hasOption(options, RegexOptions::dotMatchesLineSeparators))
        flags |= UREGEX_DOTALL;
    if (hasOption(options, RegexOptions::anchorsMatchLines))
        flags |= UREGEX_MULTILINE;
    if (hasOption(options, RegexOptions::useUnixLineSeparators))
        flags |= UREGEX_UNIX_LINES;
    if (hasOption(options, RegexOptions::useUnicodeWordBoundaries))
        flags |= UREGEX_UWORD;
    return flags;
}

// One search over a UTF-8 text: a matcher of its own (the pattern is shared between
// threads, matchers are not), reading the text in place so positions are byte offsets.
class Search {
  public:
    Search(const CompiledPattern& pattern, std::string_view text) : pattern_(pattern) {
        text_ = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status_);
        if (U_FAILURE(status_))
            return;
        matcher_ = pattern.takeMatcher(status_);
        if (U_FAILURE(status_) || !matcher_)
            return;
        matcher_->reset(text_);
    }
    ~Search() {
        // The matcher's next search gives it its next text; this one is not read again.
        if (matcher_ && U_SUCCESS(status_))
            pattern_.returnMatcher(std::move(matcher_));
        matcher_.reset();
        if (text_ != nullptr)
            utext_close(text_);
    }
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;

    bool ready() const { return U_SUCCESS(status_) && matcher_ != nullptr; }

    bool matchesWhole() { return ready() && matcher_->matches(status_) && U_SUCCESS(status_); }
    bool findNext() { return ready() && matcher_->find(status_) && U_SUCCESS(status_); }

    int32_t groupCount() const { return matcher_->groupCount(); }

    RegexMatch current() {
        RegexMatch match;
        const int32_t groups = matcher_->groupCount();
        match.ranges.reserve(static_cast<std::size_t>(groups) + 1);
        for (int32_t i = 0; i <= groups; ++i) {
            UErrorCode status = U_ZERO_ERROR;
            const int64_t start = matcher_->start64(i, status);
            const int64_t end = matcher_->end64(i, status);
            if (U_FAILURE(status) || start < 0 || end < start) {
                match.ranges.emplace_back();
            } else {
                match.ranges.push_back(TextRange{static_cast<std::size_t>(start),
                                                 static_cast<std::size_t>(end - start)});
            }
        }
        return match;
    }

  private:
    const CompiledPattern& pattern_;
    UErrorCode status_ = U_ZERO_ERROR;
    UText* text_ = nullptr;
    std::unique_ptr<icu::RegexMatcher> matcher_;
};

}  // namespace

std::optional<std::string> RegexMatch::group(std::string_view text, std::size_t index) const {
    if (index >= ranges.size() || !ranges[index])
        return std::nullopt;
    const TextRange r = *ranges[index];
    if (r.end() > text.size())
        return std::nullopt;
    return std::string(text.substr(r.location, r.length));
}

Regex Regex::compile(std::string_view pattern, RegexOptions options) {
    Regex regex;
    regex.pattern_ = std::string(pattern);

    UParseError parseError{};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> compiled =
        compilePattern(pattern, icuFlags(options), parseError, status);
    if (U_FAILURE(status) || !compiled) {
        regex.error_ =
            "The regular expression \"" + regex.pattern_ + "\" is invalid: " + u_errorName(status);
        if (parseError.offset >= 0) {
            regex.error_ += " at character " + std::to_string(parseError.offset + 1);
        }
        regex.error_ += ".";
        return regex;
    }
    auto impl = std::make_shared<Impl>(std::move(compiled));
    if (const auto rest = withoutLeadingAnyRun(pattern, options)) {
        UParseError restError{};
        UErrorCode restStatus = U_ZERO_ERROR;
        auto searchPattern = compilePattern(rest->rest, icuFlags(options), restError, restStatus);
        if (U_SUCCESS(restStatus) && searchPattern) {
            impl->searchPattern.emplace(std::move(searchPattern));
            impl->searchPatternNeedsOneLine =
                rest->anchored && !hasOption(options, RegexOptions::dotMatchesLineSeparators) &&
                !hasOption(options, RegexOptions::anchorsMatchLines);
        }
    }
    if (auto literal = requiredLiteralOf(pattern, options)) {
        impl->requiredLiteral = std::move(literal->text);
        impl->literalAtStart = literal->atStart;
        impl->literalIgnoresCase = hasOption(options, RegexOptions::caseInsensitive);
    }
    if (!hasOption(options, RegexOptions::ignoreMetacharacters) &&
        !hasOption(options, RegexOptions::allowCommentsAndWhitespace) &&
        !startIsNotRequired(pattern)) {
        std::string inner = longestRequiredLiteralOf(pattern, options);
        if (inner.size() > impl->requiredLiteral.size()) {
            impl->innerLiteral = std::move(inner);
            impl->literalIgnoresCase = hasOption(options, RegexOptions::caseInsensitive);
        }
    }
    regex.impl_ = std::move(impl);
    return regex;
}

std::size_t Regex::captureGroupCount() const {
    if (!impl_)
        return 0;
    Search search(impl_->pattern, {});
    return search.ready() ? static_cast<std::size_t>(search.groupCount()) : 0;
}

bool Regex::matches(std::string_view text) const {
    if (!impl_)
        return false;
    Search search(impl_->pattern, text);
    return search.matchesWhole();
}

bool Regex::search(std::string_view text) const {
    if (!impl_)
        return false;
    if (!mayMatch(impl_->requiredLiteral, impl_->literalAtStart, impl_->literalIgnoresCase, text) ||
        !mayMatch(impl_->innerLiteral, false, impl_->literalIgnoresCase, text))
        return false;
    const bool shortcut =
        impl_->searchPattern && !(impl_->searchPatternNeedsOneLine && hasLineTerminator(text));
    Search search(shortcut ? *impl_->searchPattern : impl_->pattern, text);
    return search.findNext();
}

std::optional<RegexMatch> Regex::firstMatch(std::string_view text) const {
    if (!impl_)
        return std::nullopt;
    Search search(impl_->pattern, text);
    if (!search.findNext())
        return std::nullopt;
    return search.current();
}

std::vector<RegexMatch> Regex::findAll(std::string_view text) const {
    std::vector<RegexMatch> matches;
    if (!impl_)
        return matches;
    Search search(impl_->pattern, text);
    while (search.findNext())
        matches.push_back(search.current());
    return matches;
}

}  // namespace brivane::platform
