// XML property lists. The reader knows the small XML subset plists use (declaration,
// DOCTYPE, comments, processing instructions, CDATA, the predefined and numeric
// entities); it expands no DTD entities, so nothing in the file can make it grow.
#include <algorithm>

#include "platform/core/hex_digit.h"
#include "platform/plist/plist.h"
#include "platform/plist/plist_support.h"

namespace brivane::platform {

namespace {

using namespace plist_detail;

// Reads in one forward pass over a single cursor, pos_. Each reading function starts at the cursor
// and leaves it just past what it took: readStartTag consumes the opening tag, then readValue
// takes that tag and consumes the content and the end tag. Errors leave by exception through
// fail(), so no caller has to test for a half-read element. The cursor is not reset, so one reader
// serves one read().
class XmlReader {
  public:
    XmlReader(std::string_view text, const PlistLimits& limits) : text_(text), limits_(limits) {}

    PlistValue read() {
        // Checking the whole text once lets the later steps copy stretches of bytes without
        // looking at them again. It also makes the searches for '<', '&' and quotes sound, since
        // an ASCII byte cannot occur inside a multi-byte UTF-8 sequence.
        if (!isValidUtf8(text_))
            fail("the text is not valid UTF-8");
        if (lookingAt("\xEF\xBB\xBF"))
            pos_ = 3;
        // The prolog flag is true in this call alone, so a DOCTYPE after the root has begun is not
        // skipped and fails.
        skipMisc(true);
        Tag tag = readStartTag();
        PlistValue value;
        // The <plist> wrapper is optional: a bare value such as <dict> is taken as the root, and
        // then no closing </plist> is looked for.
        if (tag.name == "plist") {
            if (tag.selfClosing)
                fail("<plist> holds no value");
            skipMisc(false);
            // Tested before readStartTag, which would take the '<' of "</plist>" and then complain
            // about a missing element name.
            if (atEndTag())
                fail("<plist> holds no value");
            value = readValue(readStartTag());
            skipMisc(false);
            // A second value inside <plist> is caught here, since anything but the end tag fails.
            readEndTag("plist");
        } else {
            value = readValue(tag);
        }
        skipMisc(false);
        if (pos_ != text_.size())
            fail("unexpected content after the property list");
        return value;
    }

  private:
    struct Tag {
        // A view into text_, not a copy, so it lasts as long as the text being read.
        std::string_view name;
        // When set, the element has neither content nor an end tag, and the caller must not try to
        // read them.
        bool selfClosing = false;
    };

    [[noreturn]] void fail(const std::string& what) const {
        const std::size_t upTo = std::min(pos_, text_.size());
        const auto line = 1 + std::count(text_.begin(), text_.begin() + upTo, '\n');
        throw PlistError("Malformed XML property list at line " + std::to_string(line) + ": " +
                         what + ".");
    }

    // Whether the text at the reading position begins with `prefix`.
    bool lookingAt(std::string_view prefix) const { return text_.substr(pos_).starts_with(prefix); }

    // Moves past `terminator`, failing with `what` when it never comes.
    void skipPast(std::string_view terminator, const char* what) {
        const std::size_t found = text_.find(terminator, pos_);
        if (found == std::string_view::npos)
            fail(what);
        pos_ = found + terminator.size();
    }

    void skipWhitespace() {
        while (pos_ < text_.size() && isAsciiWhitespace(text_[pos_]))
            ++pos_;
    }

    // Whitespace, comments and processing instructions; before the root also the
    // declaration and the DOCTYPE.
    void skipMisc(bool prolog) {
        // Whitespace, comments and instructions may follow one another in any number and order.
        // Each branch moves the cursor forward or returns, so the loop ends.
        for (;;) {
            skipWhitespace();
            if (lookingAt("<!--")) {
                skipPast("-->", "unterminated comment");
            } else if (lookingAt("<?")) {
                skipPast("?>", "unterminated processing instruction");
            } else if (prolog && lookingAt("<!DOCTYPE")) {
                skipDoctype();
            } else {
                return;
            }
        }
    }

    void skipDoctype() {
        // Steps over "<!DOCTYPE", nine characters, which the caller has already matched.
        pos_ += 9;
        int brackets = 0;
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            // A quoted string is jumped over whole, so a '>' or a bracket inside an identifier
            // does not count.
            if (c == '"' || c == '\'') {
                const std::size_t close = text_.find(c, pos_);
                if (close == std::string_view::npos)
                    break;
                pos_ = close + 1;
            } else if (c == '[') {
                ++brackets;
            } else if (c == ']') {
                --brackets;
            } else if (c == '>' && brackets <= 0) {
                return;
            }
        }
        fail("unterminated DOCTYPE");
    }

    bool atEndTag() const { return lookingAt("</"); }

    static bool isNameChar(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-' || c == '.' || c == ':';
    }

    std::string_view readName() {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && isNameChar(text_[pos_]))
            ++pos_;
        // Refusing an empty name also guarantees progress in the attribute loop of readStartTag,
        // which calls this on every round.
        if (pos_ == start)
            fail("expected an element name");
        return text_.substr(start, pos_ - start);
    }

    // Returns with the cursor just past '>' or "/>", so the element's content, if it has some,
    // comes next.
    Tag readStartTag() {
        if (pos_ >= text_.size() || text_[pos_] != '<')
            fail("expected an element");
        ++pos_;
        Tag tag;
        tag.name = readName();
        // Attributes (plist's version) are read past and ignored.
        for (;;) {
            skipWhitespace();
            if (pos_ >= text_.size())
                fail("unterminated tag <" + std::string(tag.name) + ">");
            const char c = text_[pos_];
            if (c == '>') {
                ++pos_;
                return tag;
            }
            if (c == '/') {
                if (pos_ + 1 >= text_.size() || text_[pos_ + 1] != '>')
                    fail("malformed tag");
                pos_ += 2;
                tag.selfClosing = true;
                return tag;
            }
            readName();
            skipWhitespace();
            if (pos_ >= text_.size() || text_[pos_] != '=')
                fail("malformed attribute");
            ++pos_;
            skipWhitespace();
            if (pos_ >= text_.size() || (text_[pos_] != '"' && text_[pos_] != '\'')) {
                fail("malformed attribute");
            }
            const char quote = text_[pos_++];
            // Looks for the same kind of quote that opened the value, so the other kind and a '>'
            // may stand inside it.
            const std::size_t close = text_.find(quote, pos_);
            if (close == std::string_view::npos)
                fail("unterminated attribute");
            pos_ = close + 1;
        }
    }

    void readEndTag(std::string_view name) {
        if (!atEndTag())
            fail("expected </" + std::string(name) + ">");
        pos_ += 2;
        const std::string_view found = readName();
        // XML allows whitespace after the name in an end tag, as in </dict >, but not before it.
        skipWhitespace();
        if (found != name || pos_ >= text_.size() || text_[pos_] != '>') {
            fail("expected </" + std::string(name) + ">");
        }
        ++pos_;
    }

    // Called with the cursor on '&'; leaves it after the ';'.
    void appendEntity(std::string& out) {
        const std::size_t semicolon = text_.find(';', pos_);
        // The distance counts the '&', so at most 11 characters may stand between it and the ';'.
        // The longest plain reference, &#1114111;, has a distance of 9. The limit keeps a stray
        // '&' from taking everything up to some distant semicolon as its name.
        if (semicolon == std::string_view::npos || semicolon - pos_ > 12)
            fail("malformed entity");
        const std::string_view entity = text_.substr(pos_ + 1, semicolon - pos_ - 1);
        pos_ = semicolon + 1;
        if (entity == "amp") {
            out.push_back('&');
        } else if (entity == "lt") {
            out.push_back('<');
        } else if (entity == "gt") {
            out.push_back('>');
        } else if (entity == "quot") {
            out.push_back('"');
        } else if (entity == "apos") {
            out.push_back('\'');
        } else if (entity.size() > 1 && entity[0] == '#') {
            const bool hex = entity[1] == 'x' || entity[1] == 'X';
            const std::string_view digits = entity.substr(hex ? 2 : 1);
            if (digits.empty())
                fail("malformed character reference");
            // For &#x41; the digits give 4, then 4 * 16 + 1 = 65, which is 'A'.
            char32_t cp = 0;
            for (const char c : digits) {
                const int base = hex ? 16 : 10;
                const int digit = hexDigitValue(c);
                // The digit lookup serves both bases, so a decimal reference must still turn away
                // a to f here.
                if (digit < 0 || digit >= base)
                    fail("malformed character reference");
                cp = cp * base + static_cast<char32_t>(digit);
                // Tested after every digit, not once at the end: cp is then at most 0x10FFFF
                // before the next multiplication, and 0x10FFFF * 16 + 15 fits in 32 bits, so a
                // long run of digits cannot wrap round to a valid code point.
                if (cp > 0x10FFFF)
                    fail("character reference out of range");
            }
            // Surrogates have no valid UTF-8 form, so letting one through would break the promise
            // that the strings read are valid UTF-8.
            if (cp >= 0xD800 && cp <= 0xDFFF)
                fail("character reference to a surrogate");
            appendUtf8(out, cp);
        } else {
            fail("unknown entity &" + std::string(entity) + ";");
        }
    }

    // XML reads every CR LF and every lone CR as LF; only a reference (&#13;) gives a CR.
    static void appendWithLineEnds(std::string& out, std::string_view literal) {
        // "a\r\nb\rc" becomes "a\nb\nc". Callers pass the text in pieces cut at '<', '&' or "]]>",
        // none of which can fall between a CR and its LF, so no pair is split over two calls.
        for (std::size_t i = 0; i < literal.size(); ++i) {
            if (literal[i] != '\r') {
                out.push_back(literal[i]);
                continue;
            }
            out.push_back('\n');
            if (i + 1 < literal.size() && literal[i + 1] == '\n')
                ++i;
        }
    }

    // The text of a leaf element up to its end tag, with entities and CDATA resolved.
    std::string readText(std::string_view name) {
        std::string out;
        for (;;) {
            // Copies everything up to the next markup in one go, then handles that markup and
            // looks again. No other characters need attention in element text.
            const std::size_t next = text_.find_first_of("<&", pos_);
            if (next == std::string_view::npos)
                fail("unterminated <" + std::string(name) + ">");
            appendWithLineEnds(out, text_.substr(pos_, next - pos_));
            pos_ = next;
            if (text_[pos_] == '&') {
                appendEntity(out);
            } else if (lookingAt("<![CDATA[")) {
                // Nothing is resolved inside CDATA: "&amp;" there stays five characters. Line ends
                // are still folded to LF.
                pos_ += 9;
                const std::size_t close = text_.find("]]>", pos_);
                if (close == std::string_view::npos)
                    fail("unterminated CDATA section");
                appendWithLineEnds(out, text_.substr(pos_, close - pos_));
                pos_ = close + 3;
            } else if (lookingAt("<!--")) {
                // A comment leaves no trace, and the text on both sides joins: "a<!--x-->b" reads
                // as "ab".
                skipPast("-->", "unterminated comment");
            } else if (lookingAt("<?")) {
                skipPast("?>", "unterminated processing instruction");
            } else if (atEndTag()) {
                readEndTag(name);
                return out;
            } else {
                fail("unexpected element inside <" + std::string(name) + ">");
            }
        }
    }

    std::string readLeaf(const Tag& tag) {
        // <string/> and <string></string> therefore give the same empty string.
        return tag.selfClosing ? std::string() : readText(tag.name);
    }

    // Expects the start tag to be consumed already and returns with the cursor past the whole
    // element. Containers come back here for their members, so nesting in the file becomes
    // recursion.
    PlistValue readValue(const Tag& tag) {
        const std::string_view name = tag.name;
        if (name == "dict")
            return readDictionary(tag);
        if (name == "array")
            return readArray(tag);
        if (name == "string")
            return PlistValue(readLeaf(tag));
        if (name == "true" || name == "false") {
            // Accepts <true></true> as well as <true/>, with whitespace between the tags but
            // nothing else.
            if (!tag.selfClosing && !trimAsciiWhitespace(readText(name)).empty()) {
                fail("<" + std::string(name) + "> must be empty");
            }
            return PlistValue(name == "true");
        }
        // Ruling out other names before reading the text lets the last return below stand for
        // <data> without a test.
        if (name != "integer" && name != "real" && name != "date" && name != "data") {
            fail("unknown element <" + std::string(name) + ">");
        }
        // Kept outside the try block, because errors from readLeaf already carry a line number and
        // would be wrapped a second time.
        const std::string text = readLeaf(tag);
        try {
            if (name == "integer")
                return PlistValue(parseInteger(text));
            if (name == "real")
                return PlistValue(parseReal(text));
            if (name == "date")
                return PlistValue(parseIsoDate(text));
            return PlistValue(decodeBase64(text));
        } catch (const PlistError& error) {
            // The parsers see just the element's text and cannot know its place in the file, so
            // their message is thrown again with the line added. The cursor is already past the
            // end tag, so that is the line named.
            fail(error.description());
        }
    }

    PlistValue readArray(const Tag& tag) {
        // Has to live until the closing tag is read, because the nested values are read within
        // this call. Arrays and dictionaries share depth_, so a mix of both counts towards one
        // limit.
        DepthGuard guard(depth_, limits_.maxDepth);
        PlistArray items;
        if (tag.selfClosing)
            return PlistValue(std::move(items));
        for (;;) {
            skipMisc(false);
            if (atEndTag())
                break;
            items.push_back(readValue(readStartTag()));
        }
        readEndTag("array");
        return PlistValue(std::move(items));
    }

    PlistValue readDictionary(const Tag& tag) {
        DepthGuard guard(depth_, limits_.maxDepth);
        PlistDictionary members;
        if (tag.selfClosing)
            return PlistValue(std::move(members));
        for (;;) {
            skipMisc(false);
            if (atEndTag())
                break;
            // Members are strict pairs of <key> and value, with comments and whitespace allowed
            // between them. An empty key, <key/>, is accepted as "".
            const Tag keyTag = readStartTag();
            if (keyTag.name != "key")
                fail("expected <key> in <dict>");
            std::string key = readLeaf(keyTag);
            skipMisc(false);
            if (atEndTag())
                fail("key \"" + key + "\" has no value");
            // A repeated key keeps its last value.
            members.insert_or_assign(std::move(key), readValue(readStartTag()));
        }
        readEndTag("dict");
        return PlistValue(std::move(members));
    }

    std::string_view text_;
    // Held by reference, so the limits must outlive the reader.
    const PlistLimits& limits_;
    // Byte offset of the next unread character. It may equal text_.size() but must not pass it, as
    // substr in lookingAt would then throw std::out_of_range instead of a PlistError.
    std::size_t pos_ = 0;
    std::size_t depth_ = 0;
};

// Builds the document in out_ by walking the value recursively. The level passed down sets the
// number of tabs, while depth_ serves the nesting limit.
class XmlWriter {
  public:
    explicit XmlWriter(const PlistLimits& limits) : limits_(limits) {}

    std::string write(const PlistValue& value) {
        out_ =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
            "<plist version=\"1.0\">\n";
        // The root value starts at level 0, so it is not indented under <plist>.
        writeValue(value, 0);
        out_ += "</plist>\n";
        // A member is not moved out by a plain return, so std::move is what saves copying the
        // whole document. The assignment at the top gives out_ fresh content on another call.
        return std::move(out_);
    }

  private:
    void indent(std::size_t level) { out_.append(level, '\t'); }

    // XML holds no control character but tab and the line ends; a CR is written as a
    // reference, since a reader takes a raw one for a line end.
    void appendEscaped(std::string_view text) {
        // Checked before anything is appended, so the loop can decode multi-byte characters
        // without handling failure.
        if (!isValidUtf8(text))
            throw PlistError("Property-list text is not valid UTF-8.");
        for (std::size_t pos = 0; pos < text.size();) {
            const char c = text[pos];
            // The cast matters where char is signed: bytes from 0x80 up would be negative there
            // and compare as less than 0x20.
            if (static_cast<unsigned char>(c) >= 0x80) {
                const std::size_t start = pos;
                char32_t codePoint = 0;
                decodeUtf8(text, pos, codePoint);
                // Both are valid in UTF-8 but lie outside the characters XML permits.
                if (codePoint == 0xFFFE || codePoint == 0xFFFF)
                    refuse(codePoint);
                out_.append(text.substr(start, pos - start));
                continue;
            }
            ++pos;
            switch (c) {
                case '&':
                    out_ += "&amp;";
                    break;
                case '<':
                    out_ += "&lt;";
                    break;
                // Escaping '>' keeps "]]>" from appearing in element text, where XML forbids it.
                case '>':
                    out_ += "&gt;";
                    break;
                case '\r':
                    out_ += "&#13;";
                    break;
                case '\t':
                case '\n':
                    out_.push_back(c);
                    break;
                default:
                    if (static_cast<unsigned char>(c) < 0x20)
                        refuse(static_cast<unsigned char>(c));
                    out_.push_back(c);
            }
        }
    }

    [[noreturn]] static void refuse(char32_t codePoint) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        std::string name = "U+";
        // Four digits are enough, as the callers pass control characters below 0x20 or U+FFFE and
        // U+FFFF. 0x1B comes out as U+001B.
        for (int shift = 12; shift >= 0; shift -= 4)
            name.push_back(kDigits[(codePoint >> shift) & 0xF]);
        throw PlistError("Property-list text holds the character " + name +
                         ", which XML cannot hold.");
    }

    // The text stands directly between the tags, since a line break or tab added there would be
    // read back as part of the string. The name is written unescaped, so it must be a plain
    // element name.
    void leaf(std::string_view name, std::string_view text, std::size_t level) {
        indent(level);
        out_ += '<';
        out_ += name;
        out_ += '>';
        appendEscaped(text);
        out_ += "</";
        out_ += name;
        out_ += ">\n";
    }

    void writeData(const PlistData& data, std::size_t level) {
        indent(level);
        out_ += "<data>\n";
        const std::string encoded = encodeBase64(data);
        // Lines get shorter as the indentation grows, as the platform writes them.
        const std::size_t lineLength =
            std::max<std::size_t>(16, (76 - std::min<std::size_t>(level * 8, 60)) / 4 * 4);
        // The length is 76 at level 0, 68 at level 1 and 16 from level 8 on. Capping the deduction
        // at 60 keeps the unsigned subtraction from wrapping at level 10, where 80 would be taken
        // from 76. A multiple of 4 keeps each base64 group on one line. Empty data writes no lines
        // between the tags.
        for (std::size_t i = 0; i < encoded.size(); i += lineLength) {
            indent(level);
            out_.append(encoded, i, lineLength);
            out_ += '\n';
        }
        indent(level);
        out_ += "</data>\n";
    }

    // Each case writes whole lines, ending in a line break, so the parent can go on with its own
    // indentation.
    void writeValue(const PlistValue& value, std::size_t level) {
        switch (value.type()) {
            case PlistType::boolean:
                indent(level);
                out_ += value.boolean() ? "<true/>\n" : "<false/>\n";
                return;
            case PlistType::integer:
                leaf("integer", value.integer().toString(), level);
                return;
            case PlistType::real:
                leaf("real", formatReal(value.real()), level);
                return;
            case PlistType::string:
                leaf("string", value.string(), level);
                return;
            case PlistType::date:
                leaf("date", formatIsoDate(value.date()), level);
                return;
            case PlistType::data:
                writeData(value.data(), level);
                return;
            // The reader has no special case for this form: read back from XML, it is an ordinary
            // dictionary with one integer member.
            case PlistType::uid:
                indent(level);
                out_ += "<dict>\n";
                leaf("key", "CF$UID", level + 1);
                leaf("integer", std::to_string(value.uid().value()), level + 1);
                indent(level);
                out_ += "</dict>\n";
                return;
            // The braces are required, since a later case label may not jump over the guard's
            // initialization.
            case PlistType::array: {
                DepthGuard guard(depth_, limits_.maxDepth);
                indent(level);
                if (value.array().empty()) {
                    out_ += "<array/>\n";
                    return;
                }
                out_ += "<array>\n";
                for (const PlistValue& item : value.array())
                    writeValue(item, level + 1);
                indent(level);
                out_ += "</array>\n";
                return;
            }
            case PlistType::dictionary: {
                DepthGuard guard(depth_, limits_.maxDepth);
                indent(level);
                if (value.dictionary().empty()) {
                    out_ += "<dict/>\n";
                    return;
                }
                out_ += "<dict>\n";
                // The map is ordered, so members come out sorted by key and not in the order they
                // were read or added. Keys go through the same escaping and checks as strings.
                for (const auto& [key, member] : value.dictionary()) {
                    leaf("key", key, level + 1);
                    writeValue(member, level + 1);
                }
                indent(level);
                out_ += "</dict>\n";
                return;
            }
        }
    }

    const PlistLimits& limits_;
    std::string out_;
    std::size_t depth_ = 0;
};

}  // namespace

PlistValue parseXmlPropertyList(std::string_view bytes, const PlistLimits& limits) {
    // The returned value owns its strings, so the bytes need to last just for this call.
    return XmlReader(bytes, limits).read();
}

std::string writeXmlPropertyList(const PlistValue& value, const PlistLimits& limits) {
    // If some text cannot be written, the exception discards the partial document along with the
    // writer.
    return XmlWriter(limits).write(value);
}

}  // namespace brivane::platform
