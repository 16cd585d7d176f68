// Unicode-aware text operations on UTF-8 strings: the file browser's name order,
// locale-aware case-insensitive comparison, normalisation, case mapping, trimming and
// splitting.
// Bytes that are not well-formed UTF-8 are read as U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace brivane::platform {

// The file browser's order in the current locale: letter case ignored, runs of digits
// compared by their numeric value ("File 2" before "File 10"), accents significant.
// Negative, zero or positive; names that differ only in letter case compare as zero,
// so a stable sort keeps their order.
int finderCompare(std::string_view a, std::string_view b);
// A key whose byte order is finderCompare's order, for sorting many names: made once per
// name, it spares collating the names at every comparison.
std::string finderSortKey(std::string_view text);
// finderSortKey of textAt(0) .. textAt(count - 1), made on several threads when the
// list is long (collation is most of the cost of sorting a long list). `textAt` is
// called from those threads, so it must only read.
std::vector<std::string> finderSortKeys(std::size_t count,
                                        const std::function<std::string_view(std::size_t)>& textAt);

// Positions 0 .. count - 1 in the order of finderSortKey(textAt(i)), equal keys in
// position order: what a stable sort by those keys gives, with the keys made and the
// sorting done on several threads when the list is long. `textAt` is called from those
// threads, so it must only read.
std::vector<std::uint32_t> finderOrder(std::size_t count,
                                       const std::function<std::string_view(std::size_t)>& textAt);

// The current locale's case-insensitive comparison: like finderCompare, but digits
// compare as characters ("File 10" before "File 2").
int caseInsensitiveCompare(std::string_view a, std::string_view b);

// Whether `text` contains `part` when both are case folded (and composed, so an
// accented letter matches however it was typed). An empty `part` is contained.
bool caseInsensitiveContains(std::string_view text, std::string_view part);

// How many characters a reader sees: extended grapheme clusters, so "é" written as "e"
// and a combining accent counts once.
std::size_t characterCount(std::string_view text);

std::string normalizeNFC(std::string_view text);
std::string normalizeNFD(std::string_view text);

// Full Unicode case folding ("Straße" -> "strasse"), for caseless matching.
std::string foldCase(std::string_view text);

// Locale-independent case mapping, as the platform's string type does it.
std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);

// `text` without Unicode white space or line separators at either end.
std::string trimmingWhitespace(std::string_view text);

// The pieces of `text` between occurrences of `separator`, leaving out empty ones:
// "/a//b/" split at '/' gives "a" and "b".
std::vector<std::string> splitNonEmpty(std::string_view text, char separator);

}  // namespace brivane::platform
