/*
 * Escapes, inspects and expands path patterns: literal text goes through escapeGlobPattern before
 * wildcards are added, and expandGlob looks up the result.
 */
#include "platform/fs/glob.h"

#include <glob.h>

namespace brivane::platform {

namespace {

bool isGlobSpecial(char c) {
    return c == '*' || c == '?' || c == '[' || c == ']' || c == '\\';
}

}  // namespace

std::string escapeGlobPattern(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        if (isGlobSpecial(c))
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

bool hasGlobWildcards(std::string_view pattern) {
    // Escapes are read in pairs from the left: "\*" holds no wildcard, while "\\*" is an escaped
    // backslash and then a live "*".
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '\\') {
            ++i;  // the next character stands for itself
            continue;
        }
        if (c == '*' || c == '?' || c == '[')
            return true;
    }
    return false;
}

std::string unescapeGlobPattern(std::string_view pattern) {
    std::string literal;
    literal.reserve(pattern.size());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // A lone backslash at the end escapes nothing and is kept.
        if (pattern[i] == '\\' && i + 1 < pattern.size())
            ++i;
        literal += pattern[i];
    }
    return literal;
}

std::vector<std::string> expandGlob(std::string_view pattern) {
    // c_str() would cut the text at a NUL and expand another pattern.
    if (pattern.empty() || pattern.find('\0') != std::string_view::npos)
        return {};
    const std::string text(pattern);
    glob_t matches{};
    const int status = ::glob(text.c_str(), GLOB_NOSORT, nullptr, &matches);
    std::vector<std::string> paths;
    // Folders that cannot be read are passed over, as GLOB_ERR is not set; no match is a non-zero
    // status and leaves the list empty.
    if (status == 0) {
        paths.reserve(matches.gl_pathc);
        for (std::size_t i = 0; i < matches.gl_pathc; ++i)
            paths.emplace_back(matches.gl_pathv[i]);
    }
    ::globfree(&matches);
    return paths;
}

}  // namespace brivane::platform
