/*
 * Pins down the text helpers, the regex wrapper and the UTF-8 repair functions against fixed
 * strings or a second way of reaching the same answer. Sort keys are held against the direct
 * comparison, and bulk ordering against a stable sort by single keys, so the ways of ordering
 * names must agree. Regex searches, which may take shortcuts, are held against firstMatch over
 * grids of patterns, texts and options. Threaded cases share a function or a compiled pattern and
 * tally errors per thread, checked after the joins.
 */
#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/text/regex.h"
#include "platform/text/utf8.h"

namespace brivane::platform {
namespace {

TEST(Text, FinderOrderIsNumericAndIgnoresCase) {
    std::vector<std::string> names = {"File 10", "file 2", "File 1"};
    // std::stable_sort needs a strict less-than, so only a negative result may count as "before";
    // accepting 0 as well would break its precondition.
    std::stable_sort(names.begin(), names.end(),
                     [](const auto& a, const auto& b) { return finderCompare(a, b) < 0; });
    // The digits compare as numbers, 2 before 10, and the lower-case "f" does not push "file 2"
    // behind the capitalised names.
    EXPECT_EQ(names, (std::vector<std::string>{"File 1", "file 2", "File 10"}));

    EXPECT_EQ(finderCompare("Alpha", "alpha"), 0);  // equal names keep their order
    EXPECT_LT(finderCompare("alpha", "Beta"), 0);
    EXPECT_LT(finderCompare("V9", "V10"), 0);
    EXPECT_NE(finderCompare("resume", "résumé"), 0);  // accents count
    // Plain case-insensitive order compares digits as characters.
    EXPECT_GT(caseInsensitiveCompare("File 2", "File 10"), 0);
    EXPECT_EQ(caseInsensitiveCompare("CACHE", "cache"), 0);
}

TEST(Text, SortKeysOrderNamesAsTheFinderComparisonDoes) {
    // Long names and bytes that are not UTF-8 take other paths to their key.
    const std::vector<std::string> names = {"File 10",
                                            "file 2",
                                            "File 1",
                                            "Alpha",
                                            "alpha",
                                            "résumé",
                                            "resume",
                                            "V9",
                                            "V10",
                                            "",
                                            std::string(300, 'b') + "2",
                                            std::string(300, 'B') + "10",
                                            std::string(299, 'e') + "\u00E9",
                                            "caf\xFF",
                                            "caf\xEF\xBF\xBD"};
    // Both loops run over the whole list, so each pair is tried in both directions and each name
    // against itself.
    for (const auto& a : names) {
        for (const auto& b : names) {
            const int order = finderCompare(a, b);
            // std::string compares the keys byte by byte as unsigned values, so a key has to carry
            // the numeric and case rules in its bytes.
            const int keyOrder = finderSortKey(a).compare(finderSortKey(b));
            // Only the signs are compared, since the two calls may give different magnitudes for
            // the same order.
            EXPECT_EQ(order < 0, keyOrder < 0) << a << " / " << b;
            EXPECT_EQ(order == 0, keyOrder == 0) << a << " / " << b;
        }
    }
}

TEST(Text, SortKeysOfALongListAreEachNamesOwnKey) {
    std::vector<std::string> names;
    // 7919 and 10'007 share no factor, so the 10'000 numbers all differ and come scattered: 0,
    // 7919, then 15'838 - 10'007 = 5831.
    for (int i = 0; i < 10'000; ++i)
        names.push_back((i % 3 == 0 ? "Ünïcode " : "item ") + std::to_string(i * 7919 % 10'007));
    // The explicit return type matters: without it the lambda would return a std::string copy
    // instead of a view into names.
    const auto keys =
        finderSortKeys(names.size(), [&](std::size_t i) -> std::string_view { return names[i]; });
    // The loop below indexes keys by position in names, so a list of another length must end the
    // test here.
    ASSERT_EQ(keys.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        ASSERT_EQ(keys[i], finderSortKey(names[i])) << names[i];
    EXPECT_TRUE(finderSortKeys(0, [](std::size_t) { return std::string_view(); }).empty());
}

// The order is a stable sort by each name's own key, whether the list is one chunk or
// many of them merged, of a length that splits none evenly, with names equal but for
// letter case spread across the chunks.
TEST(Text, FinderOrderIsAStableSortByTheNamesKeys) {
    for (const std::size_t count : {0, 1, 7, 4096, 4097, 30'011}) {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < count; ++i) {
            // The numbers repeat every 1009 names while the prefix changes every name, and 1009
            // leaves 1 when divided by 3. So position 0 gives "Item 0", 1009 gives "item 0", 2018
            // gives "ïtem 0" and 3027 "Item 0" again: equal or nearly equal names lie far apart in
            // the list.
            const std::size_t n = i * 7919 % 1009;
            names.push_back((i % 3 == 0 ? "Item " : (i % 3 == 1 ? "item " : "ïtem ")) +
                            std::to_string(n));
        }
        std::vector<std::string> keys;
        std::vector<std::uint32_t> expected;
        for (std::size_t i = 0; i < count; ++i) {
            keys.push_back(finderSortKey(names[i]));
            // Starting from 0, 1, 2 and so on lets the stable sort leave equal keys in list order.
            expected.push_back(static_cast<std::uint32_t>(i));
        }
        // Sorts positions, not the keys themselves, so keys[a] stays the key of names[a]
        // throughout.
        std::stable_sort(expected.begin(), expected.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
        EXPECT_EQ(finderOrder(count, [&](std::size_t i) -> std::string_view { return names[i]; }),
                  expected)
            << count;
    }
}

TEST(Text, CollatorsServeManyThreadsAtOnce) {
    std::vector<std::thread> threads;
    // One counter per thread: each thread writes only its own slot, so no lock is needed, and the
    // slots are read after the joins.
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < 500; ++i) {
                // Neighbours such as "item 9" and "item 10" are in order only when digits compare
                // as numbers; plain character order would put "item 10" first.
                if (finderCompare("item " + std::to_string(i), "item " + std::to_string(i + 1)) >=
                    0)
                    ++wrong[t];
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

TEST(Text, NormalisationMakesComposedAndDecomposedFormsEqual) {
    const std::string composed = "\u00E9";
    const std::string decomposed = "e\u0301";
    // The same visible letter is two bytes composed and three decomposed, so plain string equality
    // tells the forms apart.
    EXPECT_NE(composed, decomposed);
    EXPECT_EQ(normalizeNFC(decomposed), composed);
    EXPECT_EQ(normalizeNFD(composed), decomposed);
    EXPECT_EQ(normalizeNFC(composed), normalizeNFC(decomposed));
    // The comparison sees the two forms as equal although neither was normalised by the caller.
    EXPECT_EQ(finderCompare(composed, decomposed), 0);
}

TEST(Text, CharactersAreCountedAsAReaderSeesThem) {
    EXPECT_EQ(characterCount(""), 0u);
    EXPECT_EQ(characterCount("abc"), 3u);
    EXPECT_EQ(characterCount("\xc3\xa9t\xc3\xa9"), 3u);  // composed accents
    EXPECT_EQ(characterCount("e\xcc\x81"), 1u);          // e and a combining accent
    // Three characters of three bytes each, so counting bytes would give 9.
    EXPECT_EQ(characterCount("\xe5\xba\x9f\xe7\xba\xb8\xe7\xaf\x93"), 3u);
}

TEST(Text, CaseMappingIsUnicodeAware) {
    // Folding can lengthen a text: the sharp s becomes "ss", and 6 characters become 7.
    EXPECT_EQ(foldCase("StraßE"), "strasse");
    EXPECT_EQ(lowercased("ÉCOLE"), "école");
    EXPECT_EQ(uppercased("straße"), "STRASSE");
    EXPECT_EQ(uppercased("istanbul"), "ISTANBUL");  // no Turkish dotted I whatever the locale
    // ASCII alone changes only its letters.
    EXPECT_EQ(lowercased("/Lib/Caches-2.X_y~"), "/lib/caches-2.x_y~");
    EXPECT_EQ(uppercased("/Lib/Caches-2.x_Y~"), "/LIB/CACHES-2.X_Y~");
    // "@", "[", "`" and "{" are the ASCII neighbours of A, Z, a and z, so a letter range that is
    // one too wide would show here.
    EXPECT_EQ(foldCase("AZaz@[`{"), "azaz@[`{");
    EXPECT_EQ(lowercased("K\u212A"), "kk");  // the Kelvin sign is no ASCII but lowers to "k"
    EXPECT_TRUE(caseInsensitiveContains("Google Chrome CACHES", "cache"));
    // Needs case folding and normalisation together: a composed capital has to match a small "e"
    // followed by a combining accent.
    EXPECT_TRUE(caseInsensitiveContains("CAFÉ", "cafe\u0301"));
    EXPECT_FALSE(caseInsensitiveContains("Cookies", "cache"));
}

TEST(Text, TrimmingRemovesUnicodeWhiteSpaceAndLineBreaksAtTheEndsOnly) {
    struct Case {
        std::string in, out;
    };
    const std::vector<Case> cases = {
        {"  name \n", "name"},
        {"\t\r\n", ""},
        {"", ""},
        {"\u00A0a b\u2028", "a b"},  // no-break space, line separator
        {"\u3000x\u2003", "x"},      // ideographic space, em space
        {"in\u00A0side", "in\u00A0side"},
        {"\xFF x ", "\xFF x"},  // a broken byte is not white space
    };
    for (const auto& c : cases)
        EXPECT_EQ(trimmingWhitespace(c.in), c.out) << c.in;
}

TEST(Regex, InvalidPatternReportsWhyAndMatchesNothing) {
    const Regex regex = Regex::compile("(unclosed[");
    EXPECT_FALSE(regex.isValid());
    EXPECT_NE(regex.errorDescription().find("(unclosed["), std::string::npos);
    // ICU's names for its regex errors begin with this, so the description must carry the
    // library's reason as well as the pattern.
    EXPECT_NE(regex.errorDescription().find("U_REGEX"), std::string::npos);
    // Each way of using an invalid pattern gives its empty result: false, no match or an empty
    // list.
    EXPECT_FALSE(regex.matches("unclosed"));
    EXPECT_FALSE(regex.firstMatch("unclosed").has_value());
    EXPECT_TRUE(regex.findAll("unclosed").empty());

    const Regex valid = Regex::compile("a+");
    EXPECT_TRUE(valid.isValid());
    EXPECT_TRUE(valid.errorDescription().empty());
}

TEST(Regex, MatchesWholeTextOrSearchesWithOptions) {
    // On "Report (2)" the first group takes "Report" and the second "2"; the escaped parentheses
    // are part of the text.
    const Regex copy = Regex::compile(R"(^(.+) \((\d+)\)$)");
    EXPECT_TRUE(copy.matches("Report (2)"));
    EXPECT_FALSE(copy.matches("Report"));

    const Regex word = Regex::compile("cache");
    EXPECT_FALSE(word.matches("Caches"));
    // search() may match anywhere in the text, yet it still fails here because of the capital "C".
    EXPECT_FALSE(word.search("Caches"));
    const Regex caseless = Regex::compile("cache", RegexOptions::caseInsensitive);
    EXPECT_TRUE(caseless.search("Caches"));
    EXPECT_FALSE(caseless.matches("Caches"));  // matches() needs the whole text
    EXPECT_TRUE(Regex::compile("a.b", RegexOptions::ignoreMetacharacters).matches("a.b"));
    EXPECT_FALSE(Regex::compile("a.b", RegexOptions::ignoreMetacharacters).matches("axb"));
}

TEST(Regex, ALeadingAnyRunFindsWhatTheFullPatternFinds) {
    // Searches drop a leading ".*"; the answer must not change, the reported range must
    // still be the full pattern's.
    const char* texts[] = {"/Users/me/Library/Caches/com.tencent.qq",
                           "/Users/me/Library/Caches/com.tencent.qqx",
                           "/a/Library/Caches/com.tencent.qq/b",
                           "line\n/Library/Caches/com.tencent.qq",
                           "",
                           "x",
                           "baab",
                           "first line\nsecond.qq"};
    // Several of these break if the leading run is dropped carelessly. ".*+x" is possessive: the
    // run swallows the "x" and gives nothing back, so the text "x" has no match although a bare
    // "x" would find one. In ".*?/Caches/x|qq$" the run belongs to the first branch only, and "\1"
    // must still mean the same group.
    const char* patterns[] = {R"(.*/Library/Caches/com\.tencent\.qq(/|$))",
                              R"(.*?/Caches/x|qq$)",
                              ".*",
                              ".*+x",
                              R"(.*(a)\1)",
                              R"(^.*\.qq$)",
                              R"(^.*/Caches(/.*)?$)",
                              "^.*?x"};
    for (const char* pattern : patterns) {
        // Two of the options change what a leading run or an anchor means: a dot stops at a line
        // break unless dotMatchesLineSeparators is set, and "^" also matches after one under
        // anchorsMatchLines.
        for (const RegexOptions options :
             {RegexOptions::none, RegexOptions::caseInsensitive, RegexOptions::anchorsMatchLines,
              RegexOptions::dotMatchesLineSeparators}) {
            const Regex regex = Regex::compile(pattern, options);
            // An invalid pattern finds nothing through either call, so the comparison below would
            // pass without testing anything.
            ASSERT_TRUE(regex.isValid()) << pattern;
            for (const char* text : texts) {
                EXPECT_EQ(regex.search(text), regex.firstMatch(text).has_value())
                    << pattern << " on " << text;
            }
        }
    }
    const auto match = Regex::compile(R"(.*/Caches)").firstMatch("/a/Caches/b");
    ASSERT_TRUE(match);
    // The run takes "/a" and "/Caches" adds 7 bytes, giving 0 and 9; with the run left out the
    // range would be 2 and 7.
    EXPECT_EQ(match->range(), (TextRange{0, 9}));
}

TEST(Regex, ASearchAnsweredByTheLiteralAMatchBeginsWithAgreesWithTheMatcher) {
    // A search may answer "no" from a literal every match holds; it must never answer
    // differently from the matcher itself.
    const char* texts[] = {"/private/var/folders/ab/com.apple.sharingd", "/PRIVATE/var/Folders/x",
                           "/Users/me/private/var/folders/",
                           "/Users/me/Library/Application Support/Quicken", "/Users/me/quicken",
                           "/Users/me/Documents", "line\n/private/var/folders/", "ab", "x", "b", "",
                           "\u212Aey",  // the Kelvin sign folds onto "k"
                           "key", "a.b(c", "a\\b|c", "cd", "ab[x",
                           // Past the first operator, the longest literal every match
                           // holds may answer too: not what a quantifier leaves optional,
                           // a group holds or an escape with arguments spells.
                           "/Users/me/Library/com.omnigroup.OmniFocus3",
                           "/Users/me/Library/X1.COM.OMNIGROUP.omnifocus/Data",
                           "/Users/me/Library/com.omnigroup.OmniPlan",
                           "/Users/me/Library/K.com.omnigroup.omnifocus", "/a/colour/b",
                           "/a/color/b", "/a/colr", "abbbc", "ac", "Abc", "abc", "zzAyz", "x-y-z",
                           "xz", "xyz"};
    // Each pattern tests which literal a match really must hold. "ab*|x" matches "x" with no "a"
    // in it, and "a{0}b" matches "b" alone. In "ab\Q(\E|x" the quoted parenthesis opens no group,
    // so the "|" after it still splits the whole pattern. "colou?r" has to accept "color", which
    // rules out "colour" as the literal to look for.
    const char* patterns[] = {R"(^/private/var/folders/.*/com\.apple\.sharingd(/.*)?$)",
                              R"(^.*/Quicken(/.*)?$)",
                              R"(^.*/(?:[A-Za-z0-9]+\.)?com\.omnigroup(/.*)?$)",
                              "/private/var",
                              "ab?",
                              "ab*|x",
                              "(ab)|x",
                              "a(?:b|c)",
                              "ab\\Q(\\E|x",
                              "ab(?#()|x",
                              "ab[|(]|x",
                              "[ab]|x",
                              "ab[[x](]|cd",  // a set inside a set hides the "|" after it
                              "ab[^[(]]|cd",
                              "key",
                              "^Key",
                              R"(a\.b\(c)",
                              R"(a\\b\|c)",
                              R"(a\d|b)",
                              "^.*?x",
                              ".*+x",
                              "a{0}b",
                              "^",
                              R"(^.*/(?:[A-Za-z0-9]+\.)?com\.omnigroup\.OmniFocus[0-9]*(/.*)?$)",
                              R"(^.*/colou?r/)",
                              R"(^.*/colo(u)?r/)",
                              "^.*ab+c",
                              "^.*ab*c",
                              R"(^.*\x41bc)",
                              R"(^.*\u0041bc)",
                              R"(^.*\p{Lu}bc)",
                              R"(^.*[A-Z]yz)",
                              "^.*x-?y-?z",
                              "^.*x(-y-)?z",
                              "^.*xy{0,2}z",
                              "^.*xyz$"};
    for (const char* pattern : patterns) {
        // Options change what counts as literal text: letters lose their case, and with
        // allowCommentsAndWhitespace unescaped spaces and "#" in a pattern are no longer matched
        // as such.
        for (const RegexOptions options :
             {RegexOptions::none, RegexOptions::caseInsensitive, RegexOptions::anchorsMatchLines,
              RegexOptions::caseInsensitive | RegexOptions::dotMatchesLineSeparators,
              RegexOptions::allowCommentsAndWhitespace}) {
            const Regex regex = Regex::compile(pattern, options);
            // Without this, a pattern that failed to compile would agree with itself on every
            // text.
            ASSERT_TRUE(regex.isValid()) << pattern;
            for (const char* text : texts) {
                EXPECT_EQ(regex.search(text), regex.firstMatch(text).has_value())
                    << pattern << " on " << text << " with options " << static_cast<int>(options);
            }
        }
    }
    // The Kelvin sign takes three bytes in UTF-8 and "k" one, so a byte search that folds only
    // ASCII letters would miss this match.
    EXPECT_TRUE(Regex::compile("key", RegexOptions::caseInsensitive).search("\u212Aey"));
    EXPECT_TRUE(
        Regex::compile("^/private/var", RegexOptions::caseInsensitive).search("/PRIVATE/VAR/x"));
    EXPECT_FALSE(Regex::compile("^/private/var").search("/PRIVATE/VAR/x"));
    const Regex omniFocus =
        Regex::compile(R"(^.*/(?:[A-Za-z0-9]+\.)?com\.omnigroup\.OmniFocus[0-9]*(/.*)?$)",
                       RegexOptions::caseInsensitive | RegexOptions::dotMatchesLineSeparators);
    EXPECT_TRUE(omniFocus.search("/Users/me/Library/X1.COM.OMNIGROUP.omnifocus/Data"));
    // This text holds "com.omnigroup." but not "OmniFocus", so the shorter literal alone must not
    // settle the answer as yes.
    EXPECT_FALSE(omniFocus.search("/Users/me/Library/com.omnigroup.OmniPlan"));
    // The escape spells "A", so its digits must not be looked for in the text.
    EXPECT_TRUE(Regex::compile(R"(^.*\x41bc)").search("zzAbc"));
}

TEST(Regex, RangesAreUtf8ByteOffsetsWithCaptureGroups) {
    const std::string text = "été copy 12 and 7";  // "été" is 5 bytes
    const Regex regex = Regex::compile(R"((\d+)|(x))");
    EXPECT_EQ(regex.captureGroupCount(), 2u);
    const auto first = regex.firstMatch(text);
    ASSERT_TRUE(first.has_value());
    // Five bytes of "été", a space, "copy" and another space put "12" at byte 11; counted in
    // characters it would be 9.
    EXPECT_EQ(first->range(), (TextRange{11, 2}));
    // The match holds ranges, so group() has to be given the same text that was searched.
    EXPECT_EQ(first->group(text, 1), "12");
    EXPECT_FALSE(first->ranges[2].has_value());  // the other branch took no part
    EXPECT_FALSE(first->group(text, 2).has_value());

    const auto all = regex.findAll(text);
    ASSERT_EQ(all.size(), 2u);
    // Without a group number, group() gives the whole match.
    EXPECT_EQ(all[1].group(text), "7");

    const auto accent = Regex::compile("ÉTÉ", RegexOptions::caseInsensitive).firstMatch(text);
    ASSERT_TRUE(accent.has_value());
    // Letters outside ASCII match without regard to case, and the range still counts the bytes of
    // the searched text.
    EXPECT_EQ(accent->range(), (TextRange{0, 5}));
}

TEST(Text, SplittingLeavesOutEmptyPieces) {
    using Pieces = std::vector<std::string>;
    // Leading, doubled and trailing separators add no empty pieces, so a path splits the same with
    // or without its closing slash.
    EXPECT_EQ(splitNonEmpty("/Users//me/Library/", '/'), (Pieces{"Users", "me", "Library"}));
    EXPECT_EQ(splitNonEmpty("com.example.agent", '.'), (Pieces{"com", "example", "agent"}));
    EXPECT_EQ(splitNonEmpty("a, b", ','), (Pieces{"a", " b"}));  // pieces are not trimmed
    EXPECT_EQ(splitNonEmpty("", '/'), Pieces{});
    EXPECT_EQ(splitNonEmpty("///", '/'), Pieces{});
}

TEST(Regex, OneCompiledPatternServesManyThreads) {
    const Regex regex = Regex::compile(R"(^item-(\d+)$)");
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop goes on changing t while the
        // thread runs; the regex and the counters are shared by reference.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                const std::string text = "item-" + std::to_string(i);
                const auto match = regex.firstMatch(text);
                // The check for a match comes first, since reading a group from an empty optional
                // would be undefined.
                if (!match || match->group(text, 1) != std::to_string(i))
                    ++wrong[t];
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

TEST(Utf8, InvalidBytesAreSpelledOutAndWellFormedCharactersKept) {
    EXPECT_EQ(escapingInvalidUtf8("caf\xC3\xA9 \xE2\x86\x92"), "caf\xC3\xA9 \xE2\x86\x92");
    // The literal is split because a hex escape takes every hex digit after it, so "b" would
    // otherwise become part of the escape.
    EXPECT_EQ(escapingInvalidUtf8("a\xFF"
                                  "b"),
              "a\\xFFb");
    // A cut sequence, an overlong form and a surrogate, byte by byte.
    EXPECT_EQ(escapingInvalidUtf8("\xC3"), "\\xC3");
    EXPECT_EQ(escapingInvalidUtf8("\xC0\xAF"), "\\xC0\\xAF");
    EXPECT_EQ(escapingInvalidUtf8("\xED\xA0\x80!"), "\\xED\\xA0\\x80!");
    // Checks only that the output is well formed; F4 90 would begin a value above U+10FFFF, which
    // UTF-8 does not allow.
    EXPECT_TRUE(isValidUtf8(escapingInvalidUtf8("\x80\xFE\xF4\x90")));
    // Repairing replaces where escaping spells out: FF and the cut-off C3 each become one U+FFFD,
    // while the whole C3 A9 between them stays.
    EXPECT_EQ(repairingInvalidUtf8("a\xFF\xC3\xA9\xC3"), "a\uFFFD\u00E9\uFFFD");
}

TEST(Utf8, NamesShowWhatWouldReorderOrBreakThemAndKeepEverythingElse) {
    // ASCII control characters turn into their visible symbols, a line feed (0A) into U+240A,
    // while direction marks, zero-width characters and separators are spelled as <U+XXXX>. Left as
    // it is, U+202E would display "gpj.exe" backwards as "exe.jpg". Hebrew letters run right to
    // left by themselves and are kept.
    const struct {
        const char* name;
        const char* shown;
    } cases[] = {
        {"photo.jpg", "photo.jpg"},
        {"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D",
         "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"},
        {"evil\xE2\x80\xAEgpj.exe", "evil<U+202E>gpj.exe"},
        {"a\xE2\x81\xA6"
         "b\xE2\x81\xA9",
         "a<U+2066>b<U+2069>"},
        {"zero\xE2\x80\x8Bwidth\xEF\xBB\xBF", "zero<U+200B>width<U+FEFF>"},
        {"line1\nline2", "line1\xE2\x90\x8Aline2"},
        {"tab\there\r", "tab\xE2\x90\x89here\xE2\x90\x8D"},
        {"del\x7F", "del\xE2\x90\xA1"},
        {"sep\xE2\x80\xA8par", "sep<U+2028>par"},
        {"c1\xC2\x85", "c1<U+0085>"},
        {"bad\xFF", "bad\xEF\xBF\xBD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(visibleName(c.name), c.shown) << c.name;
    // The length is given because a view built from the bare literal would end at the null byte.
    // The expected text is split so that the "e" of "end" is not read as a hex digit.
    EXPECT_EQ(visibleName(std::string_view("nul\0end", 7)),
              "nul\xE2\x90\x80"
              "end");
}

}  // namespace
}  // namespace brivane::platform
