#include "platform/text/regex.h"

#include <unicode/regex.h>
#include <unicode/utext.h>

namespace brivane::platform {

struct Regex::Impl {
    std::unique_ptr<icu::RegexPattern> pattern;
};

namespace {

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
    Search(const icu::RegexPattern& pattern, std::string_view text) {
        text_ = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status_);
        if (U_FAILURE(status_))
            return;
        matcher_.reset(pattern.matcher(status_));
        if (U_FAILURE(status_) || !matcher_)
            return;
        matcher_->reset(text_);
    }
    ~Search() {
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
    const icu::UnicodeString source = icu::UnicodeString::fromUTF8(
        icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size())));
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(source, icuFlags(options), parseError, status));
    if (U_FAILURE(status) || !compiled) {
        regex.error_ =
            "The regular expression \"" + regex.pattern_ + "\" is invalid: " + u_errorName(status);
        if (parseError.offset >= 0) {
            regex.error_ += " at character " + std::to_string(parseError.offset + 1);
        }
        regex.error_ += ".";
        return regex;
    }
    auto impl = std::make_shared<Impl>();
    impl->pattern = std::move(compiled);
    regex.impl_ = std::move(impl);
    return regex;
}

std::size_t Regex::captureGroupCount() const {
    if (!impl_)
        return 0;
    Search search(*impl_->pattern, {});
    return search.ready() ? static_cast<std::size_t>(search.groupCount()) : 0;
}

bool Regex::matches(std::string_view text) const {
    if (!impl_)
        return false;
    Search search(*impl_->pattern, text);
    return search.matchesWhole();
}

std::optional<RegexMatch> Regex::firstMatch(std::string_view text) const {
    if (!impl_)
        return std::nullopt;
    Search search(*impl_->pattern, text);
    if (!search.findNext())
        return std::nullopt;
    return search.current();
}

std::vector<RegexMatch> Regex::findAll(std::string_view text) const {
    std::vector<RegexMatch> matches;
    if (!impl_)
        return matches;
    Search search(*impl_->pattern, text);
    while (search.findNext())
        matches.push_back(search.current());
    return matches;
}

}  // namespace brivane::platform
