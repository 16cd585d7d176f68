// The old text form of property lists:
//   { key = value; list = (a, "b c"); data = <0fbd 7788>; "quoted" = "a\nb"; }
// with // and /* */ comments, and the strings-file form (`key = value;` pairs with no
// braces around them). It holds only strings, data, arrays and dictionaries.
#include <algorithm>

#include "platform/core/hex_digit.h"
#include "platform/plist/plist.h"
#include "platform/plist/plist_support.h"

namespace brivane::platform {

namespace {

using namespace plist_detail;

// Recursive-descent reader over a single text. The read methods start at pos_ and leave it just
// past what they consumed, and syntax errors go through fail(), which takes its line number from
// the same cursor. One object serves one read(), because pos_ is not set back to the beginning for
// another.
class OpenStepReader {
  public:
    OpenStepReader(std::string_view text, const PlistLimits& limits)
        : text_(text), limits_(limits) {}

    PlistValue read() {
        // Checked once up front, because the string readers later copy bytes out of the text
        // without looking at their encoding.
        if (!isValidUtf8(text_))
            fail("the text is not valid UTF-8");
        if (text_.starts_with("\xEF\xBB\xBF"))
            pos_ = 3;
        // Taken after the byte order mark, so that a second pass does not meet the mark again.
        const std::size_t start = pos_;
        skipIgnorable();
        // Nothing but comments: an empty strings file.
        if (atEnd())
            return PlistValue(PlistDictionary{});
        // Has to be noted before readValue() moves the cursor.
        const bool startsWithString = isStringStart(peek());
        PlistValue value = readValue();
        skipIgnorable();
        if (atEnd())
            return value;
        // A strings file such as `a = b;` first reads as the lone string `a`. The `=` or `;`
        // behind it shows that `a` was a key, so the cursor goes back and the whole text is read
        // again as a dictionary without braces. The first pass read just a string, so depth_ is
        // still 0 here.
        if (startsWithString && (peek() == '=' || peek() == ';')) {
            pos_ = start;
            return readDictionaryBody(false);
        }
        fail("unexpected character after the property list");
    }

  private:
    // The line is one more than the newlines before the cursor. Code that fails without moving
    // pos_ therefore reports where the item began, as an unterminated comment does.
    [[noreturn]] void fail(const std::string& what) const {
        const std::size_t upTo = std::min(pos_, text_.size());
        const auto line = 1 + std::count(text_.begin(), text_.begin() + upTo, '\n');
        throw PlistError("Malformed text property list at line " + std::to_string(line) + ": " +
                         what + ".");
    }

    bool atEnd() const { return pos_ >= text_.size(); }
    // Reads without a bounds check, so callers must have ruled out atEnd() first.
    char peek() const { return text_[pos_]; }

    // `/` belongs to the set, so `a//b` is one bare word: comments are looked for between tokens,
    // not inside them.
    static bool isUnquotedChar(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '$' || c == '+' || c == '/' || c == ':' || c == '.' || c == '-';
    }

    static bool isStringStart(char c) { return c == '"' || c == '\'' || isUnquotedChar(c); }

    // Loops because blanks and comments can follow each other in any order. A `/` that opens no
    // comment is left in place, where it can start a bare word.
    void skipIgnorable() {
        while (!atEnd()) {
            const char c = peek();
            if (isAsciiWhitespace(c)) {
                ++pos_;
            } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
                // A line comment on the last line may lack a newline and then runs to the end of
                // the text.
                const std::size_t newline = text_.find('\n', pos_);
                pos_ = newline == std::string_view::npos ? text_.size() : newline + 1;
            } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '*') {
                const std::size_t close = text_.find("*/", pos_ + 2);
                if (close == std::string_view::npos)
                    fail("unterminated comment");
                pos_ = close + 2;
            } else {
                return;
            }
        }
    }

    void expect(char c, const char* what) {
        skipIgnorable();
        if (atEnd() || peek() != c)
            fail(what);
        ++pos_;
    }

    // Picks the reader from the first character. The `{` is consumed here, while readArray() and
    // readData() step over their own opening character, because readDictionaryBody() also serves
    // text that has no brace.
    PlistValue readValue() {
        skipIgnorable();
        if (atEnd())
            fail("expected a value");
        const char c = peek();
        if (c == '{') {
            ++pos_;
            return readDictionaryBody(true);
        }
        if (c == '(')
            return readArray();
        if (c == '<')
            return readData();
        if (isStringStart(c))
            return PlistValue(readString());
        fail(std::string("unexpected character '") + c + "'");
    }

    // Reads keys as well as values. A bare word is taken as written, with no escapes and no
    // conversion, so `12` stays the string "12".
    std::string readString() {
        skipIgnorable();
        if (atEnd())
            fail("expected a string");
        const char c = peek();
        if (c == '"' || c == '\'')
            return readQuoted();
        if (!isUnquotedChar(c))
            fail("expected a string");
        const std::size_t start = pos_;
        while (!atEnd() && isUnquotedChar(peek()))
            ++pos_;
        return std::string(text_.substr(start, pos_ - start));
    }

    // Up to `maxDigits` hexadecimal digits of a \U escape.
    char32_t readHexEscape(std::size_t maxDigits) {
        char32_t value = 0;
        std::size_t digits = 0;
        // Stops early at the first character that is not hexadecimal: `\U41z` gives 0x41 and
        // leaves `z` to be read as ordinary text.
        while (digits < maxDigits && !atEnd() && hexDigitValue(peek()) >= 0) {
            value = value * 16 + static_cast<char32_t>(hexDigitValue(peek()));
            ++pos_;
            ++digits;
        }
        if (digits == 0)
            fail("\\U escape without digits");
        return value;
    }

    // Copies the stretches between special characters in one go and decodes the escapes in
    // between. A raw newline inside the quotes is kept as text.
    std::string readQuoted() {
        const char quote = peek();
        ++pos_;
        std::string out;
        for (;;) {
            // Looks for the opening kind of quote and the backslash; the other kind of quote is
            // ordinary text and needs no escape.
            const std::size_t next = text_.find_first_of(quote == '"' ? "\"\\" : "'\\", pos_);
            if (next == std::string_view::npos)
                fail("unterminated quoted string");
            out.append(text_.substr(pos_, next - pos_));
            pos_ = next + 1;
            // If the match is not the quote it must be a backslash, and an escape follows.
            if (text_[next] == quote)
                return out;
            if (atEnd())
                fail("unterminated quoted string");
            const char e = peek();
            ++pos_;
            switch (e) {
                case 'a':
                    out.push_back('\a');
                    break;
                case 'b':
                    out.push_back('\b');
                    break;
                case 'f':
                    out.push_back('\f');
                    break;
                case 'n':
                    out.push_back('\n');
                    break;
                case 'r':
                    out.push_back('\r');
                    break;
                case 't':
                    out.push_back('\t');
                    break;
                case 'v':
                    out.push_back('\v');
                    break;
                case 'U':
                case 'u': {
                    char32_t cp = readHexEscape(4);
                    // Characters above U+FFFF take two escapes. For `\Ud83d\Ude00` the high half
                    // gives 0x3D << 10 and the low half 0x200, which with 0x10000 makes U+1F600.
                    // appendUtf8() must not be given a lone half, so one is an error.
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        // pos_ is at most the text size, so substr() cannot throw; at the end it
                        // yields an empty view, which fails the comparison.
                        if (text_.substr(pos_, 2) != "\\U" && text_.substr(pos_, 2) != "\\u") {
                            fail("unpaired UTF-16 surrogate in a \\U escape");
                        }
                        pos_ += 2;
                        const char32_t low = readHexEscape(4);
                        if (low < 0xDC00 || low > 0xDFFF)
                            fail("unpaired UTF-16 surrogate");
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        fail("unpaired UTF-16 surrogate in a \\U escape");
                    }
                    appendUtf8(out, cp);
                    break;
                }
                default:
                    if (e >= '0' && e <= '7') {
                        // Up to three octal digits; values past ASCII are taken as Latin-1.
                        unsigned value = static_cast<unsigned>(e - '0');
                        // The first digit is already in `value`, so at most two more are taken:
                        // `\101` gives 1 * 64 + 0 * 8 + 1 = 65, the letter A.
                        for (int i = 0; i < 2 && !atEnd() && peek() >= '0' && peek() <= '7'; ++i) {
                            value = value * 8 + static_cast<unsigned>(peek() - '0');
                            ++pos_;
                        }
                        appendUtf8(out, value);
                    } else {
                        // Any other escaped character stands for itself.
                        out.push_back(e);
                    }
            }
        }
    }

    // Pairs up digits, with blanks allowed even inside a pair: `<0f b d>` gives the bytes 0F BD.
    // Comments are not recognised here. `<>` is empty data.
    PlistValue readData() {
        ++pos_;  // '<'
        PlistData bytes;
        // First digit of an unfinished pair, or -1 when the next digit starts a new byte.
        int high = -1;
        for (;;) {
            if (atEnd())
                fail("unterminated data");
            const char c = peek();
            ++pos_;
            if (c == '>')
                break;
            if (isAsciiWhitespace(c))
                continue;
            const int digit = hexDigitValue(c);
            if (digit < 0)
                fail("data holds a character that is not hexadecimal");
            if (high < 0) {
                high = digit;
            } else {
                bytes.push_back(static_cast<std::uint8_t>(high * 16 + digit));
                high = -1;
            }
        }
        if (high >= 0)
            fail("data has an odd number of hexadecimal digits");
        return PlistValue(std::move(bytes));
    }

    PlistValue readArray() {
        // Taken before any element is read, so that deep nesting stops at the limit instead of
        // using up the call stack. The guard lowers depth_ again on return and on a throw alike.
        DepthGuard guard(depth_, limits_.maxDepth);
        ++pos_;  // '('
        PlistArray items;
        skipIgnorable();
        // The empty list needs its own test, because the loop starts by reading a value and
        // readValue() rejects `)`.
        if (!atEnd() && peek() == ')') {
            ++pos_;
            return PlistValue(std::move(items));
        }
        for (;;) {
            items.push_back(readValue());
            skipIgnorable();
            if (atEnd())
                fail("unterminated array");
            if (peek() == ',') {
                ++pos_;
                skipIgnorable();
                // A trailing comma before the close is allowed.
                if (!atEnd() && peek() == ')') {
                    ++pos_;
                    break;
                }
                // Back to readValue(), which reports a missing value if the text ends after the
                // comma or another comma follows.
                continue;
            }
            if (peek() == ')') {
                ++pos_;
                break;
            }
            fail("expected ',' or ')' in array");
        }
        return PlistValue(std::move(items));
    }

    // Members up to '}' (braced) or to the end of the text (strings-file form).
    PlistValue readDictionaryBody(bool braced) {
        // The form without braces counts as one level too.
        DepthGuard guard(depth_, limits_.maxDepth);
        PlistDictionary members;
        for (;;) {
            skipIgnorable();
            if (atEnd()) {
                if (braced)
                    fail("unterminated dictionary");
                break;
            }
            // Without an opening brace, a `}` falls through to the key test and is rejected there.
            if (braced && peek() == '}') {
                ++pos_;
                break;
            }
            if (!isStringStart(peek()))
                fail("dictionary keys must be strings");
            std::string key = readString();
            skipIgnorable();
            if (!atEnd() && peek() == ';') {
                // `key;` stands for `key = key;`, as in strings files.
                ++pos_;
                // Built from the key before the next line moves the key away.
                PlistValue same(key);
                members.insert_or_assign(std::move(key), std::move(same));
                continue;
            }
            expect('=', "expected '=' after a dictionary key");
            PlistValue value = readValue();
            // The `;` is required after the last pair as well, unlike the comma in arrays.
            expect(';', "expected ';' after a dictionary value");
            // A repeated key replaces the earlier value: `a = 1; a = 2;` leaves "2".
            members.insert_or_assign(std::move(key), std::move(value));
        }
        return PlistValue(std::move(members));
    }

    // Text and limits are borrowed and must outlive the reader.
    std::string_view text_;
    const PlistLimits& limits_;
    std::size_t pos_ = 0;
    // Number of arrays and dictionaries open at the cursor, changed through DepthGuard.
    std::size_t depth_ = 0;
};

}  // namespace

// The reader lives for this one call, so it can borrow both arguments. Malformed text and nesting
// past the limit leave as PlistError.
PlistValue parseOpenStepPropertyList(std::string_view bytes, const PlistLimits& limits) {
    return OpenStepReader(bytes, limits).read();
}

}  // namespace brivane::platform
