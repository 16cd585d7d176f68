/*
 * Checks the property list readers and writers against fixture files, hand-built binary objects,
 * bytes from python's plistlib and deterministic mutations. Most tests pass bytes to
 * parsePropertyList, which works out the format itself, and compare the resulting PlistValue with
 * an expected one or write it and read it back. makeBinary supplies the header, offset table and
 * trailer, so a case states only its raw objects, and textForm reduces a typed value to what the
 * old text format can express. Rejected input has to surface as a PlistError, also when it is
 * nested or expanded far beyond reason.
 */
#include "platform/plist/plist.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "platform/plist/plist_support.h"
#include "platform/process/process_runner.h"
#include "support/temp_dir.h"

namespace brivane::platform {
namespace {

using namespace std::chrono_literals;

std::string fixturePath(const std::string& name) {
    return testing::fixturePath("platform", "plist/" + name);
}

std::string fixture(const std::string& name) {
    return testing::readFile(fixturePath(name));
}

// What the old text form can say of a value: scalars other than data become strings.
PlistValue textForm(const PlistValue& value) {
    // Containers are rebuilt by recursion, so a nested value is converted at every depth. With
    // this, true becomes "YES" and the integer 42 becomes "42", which is how the typed XML reading
    // can be compared with the untyped text one.
    switch (value.type()) {
        case PlistType::boolean:
            return PlistValue(value.boolean() ? "YES" : "NO");
        case PlistType::integer:
            return PlistValue(value.integer().toString());
        case PlistType::real:
            return PlistValue(plist_detail::formatReal(value.real()));
        case PlistType::date:
            return PlistValue(plist_detail::formatIsoDate(value.date()));
        case PlistType::uid:
            return PlistValue(PlistDictionary{{"CF$UID", value.uid().value()}});
        case PlistType::array: {
            PlistArray items;
            for (const PlistValue& item : value.array())
                items.push_back(textForm(item));
            return PlistValue(std::move(items));
        }
        case PlistType::dictionary: {
            PlistDictionary members;
            for (const auto& [key, member] : value.dictionary()) {
                members.emplace(key, textForm(member));
            }
            return PlistValue(std::move(members));
        }
        // Strings and data come here and pass unchanged, since the text format has a notation of
        // its own for each.
        default:
            return value;
    }
}

// Emits the most significant byte first and drops whatever lies above the width: 258 in two bytes
// gives 01 02. The width must not exceed 8, because a shift of 64 bits or more is undefined for
// this type.
std::string bigEndian(std::uint64_t value, std::size_t width) {
    std::string out;
    for (std::size_t i = width; i-- > 0;)
        out.push_back(static_cast<char>(value >> (8 * i)));
    return out;
}

// A bplist00 file from raw object encodings: four-byte offsets, `refSize`-byte references.
std::string makeBinary(const std::vector<std::string>& objects, std::size_t refSize = 1,
                       std::uint64_t top = 0) {
    // The header is in the output before any object, so the sizes taken below are offsets from the
    // start of the file; the first object sits at 8.
    std::string out = "bplist00";
    std::vector<std::uint64_t> offsets;
    for (const std::string& object : objects) {
        offsets.push_back(out.size());
        out += object;
    }
    // Taken before the offsets are appended: the trailer has to name the place where the table
    // begins, directly after the last object.
    const std::uint64_t table = out.size();
    for (const std::uint64_t offset : offsets)
        out += bigEndian(offset, 4);
    // The trailer is 32 bytes long: six zero bytes, the width of an offset, the width of a
    // reference, then object count, top object and table position in eight bytes each. Readers
    // find it by counting back from the end of the file, so nothing may follow it.
    out += std::string(6, '\0');
    out.push_back(4);
    out.push_back(static_cast<char>(refSize));
    out += bigEndian(objects.size(), 8) + bigEndian(top, 8) + bigEndian(table, 8);
    return out;
}

std::chrono::system_clock::time_point utc(int year, unsigned month, unsigned day, int hour,
                                          int minute, int second) {
    // sys_days is midnight UTC, so the result does not depend on the time zone of the machine
    // running the tests.
    const auto days = std::chrono::sys_days(std::chrono::year(year) / month / day);
    return std::chrono::system_clock::time_point(days) + std::chrono::hours(hour) +
           std::chrono::minutes(minute) + std::chrono::seconds(second);
}

TEST(Plist, TheSameDataReadsEqualFromXmlBinaryAndText) {
    PlistFormat xmlFormat{}, binaryFormat{}, textFormat{};
    const PlistValue xml = readPropertyListFile(fixturePath("sample_xml.plist"), &xmlFormat);
    const PlistValue binary =
        readPropertyListFile(fixturePath("sample_binary.plist"), &binaryFormat);
    const PlistValue text = readPropertyListFile(fixturePath("sample_text.plist"), &textFormat);
    EXPECT_EQ(xmlFormat, PlistFormat::xml);
    EXPECT_EQ(binaryFormat, PlistFormat::binary);
    EXPECT_EQ(textFormat, PlistFormat::openStep);

    // XML and binary carry the same types and are compared directly; the text reading has lost
    // them, so the XML value is reduced first.
    EXPECT_EQ(xml, binary);
    EXPECT_EQ(textForm(xml), text);

    // Spot checks that the shared reading is also the right one.
    EXPECT_EQ(xml.stringForKey("Label"), "com.example.agent");
    EXPECT_EQ(xml.stringForKey("Name"), "Gr\u00fc\u00dfe, \u65e5\u672c\u8a9e \U0001F389");
    EXPECT_EQ(xml.stringForKey("Quoted"), "line1\nline2\t\"q\" <&>");
    // This is 2^64 - 1, the largest value an unsigned 64-bit integer holds and too large for a
    // signed one, as the next check confirms.
    EXPECT_EQ(xml.find("Large")->integer(), PlistInteger::fromUnsigned(18446744073709551615ull));
    EXPECT_FALSE(xml.find("Large")->integer().fitsSigned());
    EXPECT_EQ(xml.find("Negative")->integer().signedValue(), -1234567890123);
    EXPECT_EQ(xml.find("Count")->integer().signedValue(), 42);
    EXPECT_EQ(xml.find("Ratio")->real(), 2.5);
    EXPECT_EQ(xml.booleanForKey("Enabled"), true);
    EXPECT_EQ(xml.booleanForKey("Disabled"), false);
    EXPECT_EQ(xml.find("Created")->date().timePoint(), utc(2024, 1, 2, 3, 4, 5));
    EXPECT_EQ(xml.find("Blob")->data(), (PlistData{0x00, 0x01, 0xfe, 0xff}));
    // An ASSERT rather than an EXPECT, because the next line dereferences the pointer.
    ASSERT_NE(xml.arrayForKey("ProgramArguments"), nullptr);
    EXPECT_EQ(*xml.arrayForKey("ProgramArguments"), (PlistArray{"/usr/bin/true", "--flag"}));
    ASSERT_NE(xml.dictionaryForKey("Nested"), nullptr);
    EXPECT_EQ(xml.find("Nested")->stringForKey("Inner"), "value");

    // Wrong types and missing keys give nothing rather than throwing.
    EXPECT_EQ(xml.stringForKey("Count"), std::nullopt);
    EXPECT_EQ(xml.booleanForKey("Missing"), std::nullopt);
    EXPECT_EQ(xml.find("Label")->find("x"), nullptr);
    // The direct accessors are strict where the lookups by key are lenient: asking a string for
    // its integer throws.
    EXPECT_THROW(xml.find("Label")->integer(), PlistError);
}

TEST(Plist, WritersProduceThePlatformLayoutAndReadBackEqual) {
    const PlistValue sample = parsePropertyList(fixture("sample_xml.plist"));
    // The fixture was written by an independent writer in the platform's layout.
    EXPECT_EQ(writeXmlPropertyList(sample), fixture("sample_xml.plist"));

    PlistArray many;
    for (int i = 0; i < 300; ++i)
        many.push_back(PlistValue("item " + std::to_string(i % 40)));
    PlistData blob(1000);
    // The cast keeps only the low byte, so the pattern wraps: index 37 gives 259, stored as 3.
    for (std::size_t i = 0; i < blob.size(); ++i)
        blob[i] = static_cast<std::uint8_t>(i * 7);
    PlistDictionary members = sample.dictionary();
    members["Many"] = PlistValue(std::move(many));  // past 255 objects: two-byte references
    members["Blob"] = PlistValue(blob);             // base64 over several lines
    // Integers sit on both sides of each change of width: 255 fits one byte, 256 needs two, 65536
    // four and 4294967296 eight. The sum 0.1 + 0.2 only survives as text with 17 significant
    // digits, a string of 20 characters is too long for the length field in a binary marker byte,
    // and the dates fall before 1970 and before 2001, so their counts from those epochs are
    // negative.
    members["Edges"] = PlistValue(PlistArray{
        PlistValue(std::numeric_limits<std::int64_t>::min()),
        PlistValue(std::numeric_limits<std::int64_t>::max()), PlistValue(255), PlistValue(256),
        PlistValue(65536), PlistValue(4294967296LL), PlistValue(-1), PlistValue(-0.1),
        PlistValue(1e300), PlistValue(0.1 + 0.2), PlistValue(std::string()),
        PlistValue(std::string(20, 'x')), PlistValue(utc(1969, 12, 31, 23, 59, 59)),
        PlistValue(utc(1990, 6, 1, 0, 0, 0))});
    const PlistValue value(std::move(members));

    // The first two round trips name their parser; the third goes through the general writer and
    // lets the reader detect the format.
    EXPECT_EQ(parseXmlPropertyList(writeXmlPropertyList(value)), value);
    EXPECT_EQ(parseBinaryPropertyList(writeBinaryPropertyList(value)), value);
    EXPECT_EQ(parsePropertyList(writePropertyList(value, PlistFormat::binary)), value);
    // The old text format can be read but not written.
    EXPECT_THROW(writePropertyList(value, PlistFormat::openStep), PlistError);

    // Binary keeps dates to the microsecond; XML to the second, as the format holds them.
    const auto precise = utc(2024, 5, 6, 7, 8, 9) + 123456us;
    EXPECT_EQ(parsePropertyList(writeBinaryPropertyList(PlistValue(precise))), PlistValue(precise));
    EXPECT_EQ(parsePropertyList(writeXmlPropertyList(PlistValue(precise))),
              PlistValue(utc(2024, 5, 6, 7, 8, 9)));

    // Text that is not UTF-8 cannot be written in either format.
    const PlistValue bad(std::string("\xff\xfe"));
    EXPECT_THROW(writeXmlPropertyList(bad), PlistError);
    EXPECT_THROW(writeBinaryPropertyList(bad), PlistError);
}

TEST(Plist, AcceptsTheLesserFormsOfEachFormat) {
    struct Case {
        const char* name;
        // Rows containing a zero byte pass an explicit length, since a plain literal would end at
        // the first zero. The UTF-16 row is eight bytes: the two-byte mark and two bytes for each
        // of the three characters in (a).
        std::string bytes;
        PlistValue expected;
    };
    // In a strings file a key with no value stands for itself, so c; gives c. Octal 101 is 65, the
    // letter A, and an escape with no special meaning just loses its backslash. In XML, 0x1F is
    // read as 31 and reference 66 is B. The binary UID holds the bytes 01 02, that is 1 * 256 + 2
    // = 258, and in the shared row both array entries refer to the same object, which is therefore
    // read twice.
    const std::vector<Case> cases = {
        {"strings file without braces", "/* c */ \"a\" = \"1\";\nb = (x);\nc;\n",
         PlistDictionary{{"a", "1"}, {"b", PlistArray{"x"}}, {"c", "c"}}},
        {"comments only: an empty strings file", "// nothing\n/* here */", PlistDictionary{}},
        {"a bare text value", "hello", "hello"},
        {"octal and other escapes", R"("\101\t\q\\")", "A\tq\\"},
        {"XML without the plist element", "<array><integer>0x1F</integer><string/></array>",
         PlistArray{31, ""}},
        {"XML comments, CDATA and entities",
         "<?xml version=\"1.0\"?><plist><!-- c --><string>a<![CDATA[<b>]]>&#x263A;&#66;</string>"
         "</plist>",
         "a<b>\u263a"
         "B"},
        {"XML with a byte-order mark", "\xEF\xBB\xBF<plist><true/></plist>", true},
        {"UTF-16 text with a byte-order mark", std::string("\xFF\xFE(\0a\0)\0", 8),
         PlistArray{"a"}},
        {"binary UID", makeBinary({"\x81\x01\x02"}), PlistUid(258)},
        {"binary shared objects", makeBinary({"\xA2\x01\x01", "\x51x"}), PlistArray{"x", "x"}},
        {"binary single-precision real", makeBinary({std::string("\x22\x3f\xc0\x00\x00", 5)}), 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Caught inside the loop so that one failing row reports its reason and the remaining rows
        // still run.
        try {
            EXPECT_EQ(parsePropertyList(c.bytes), c.expected);
        } catch (const PlistError& error) {
            ADD_FAILURE() << error.description();
        }
    }
}

TEST(Plist, MalformedInputGivesAClearError) {
    const std::string binary = fixture("sample_binary.plist");
    // The edits below count back from the end by up to 25 bytes, and on a shorter string the
    // unsigned subtraction would wrap.
    ASSERT_GT(binary.size(), 32u) << "the binary fixture did not load";
    std::string badTrailerSize = binary;
    // The trailer starts 32 bytes before the end and this is its eighth byte. A width of 9 is more
    // than a 64-bit number can fill.
    badTrailerSize[binary.size() - 25] = 9;  // reference size
    std::string badOffset = binary;
    // The last eight bytes say where the offset table starts. Set to the file size, they point
    // just past the final byte.
    badOffset.replace(binary.size() - 8, 8, bigEndian(binary.size(), 8));

    // Many rows sit one step beyond what is legal: 18446744073709551616 is 2^64, one more than
    // fits, and February has no day 30. Among the binary rows, one array refers to object 5 in a
    // file with a single object, one data object claims 2^63 - 1 bytes, and the 128-bit integer
    // has its upper half set to 1, which again makes 2^64. Such counts have to be checked against
    // the file before anything is allocated or read.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"XML unterminated", "<plist><dict><key>a</key><string>b</string>"},
        {"XML mismatched end", "<plist><array></dict></plist>"},
        {"XML unknown element", "<plist><thing/></plist>"},
        {"XML unknown entity", "<plist><string>&nbsp;</string></plist>"},
        {"XML integer overflow", "<plist><integer>18446744073709551616</integer></plist>"},
        {"XML integer text", "<plist><integer>12a</integer></plist>"},
        {"XML bad date", "<plist><date>2024-02-30T00:00:00Z</date></plist>"},
        {"XML bad base64", "<plist><data>AA*A</data></plist>"},
        {"XML key without value", "<plist><dict><key>a</key></dict></plist>"},
        {"XML invalid UTF-8", "<plist><string>\xC0\xAF</string></plist>"},
        {"XML surrogate reference", "<plist><string>&#xD800;</string></plist>"},
        {"XML trailing content", "<plist><true/></plist><false/>"},
        {"text unterminated string", "{ a = \"b; }"},
        {"text odd data", "<0fb>"},
        {"text missing semicolon", "{ a = b }"},
        {"text lone surrogate", "\"\\UD800\""},
        {"text trailing content", "(a) b"},
        {"UTF-16 lone surrogate", std::string("\xFF\xFE\x00\xD8", 4)},
        {"binary other version", "bplist15" + std::string(40, '\0')},
        {"binary truncated", binary.substr(0, binary.size() - 1)},
        {"binary too short", "bplist00"},
        {"binary bad reference size", badTrailerSize},
        {"binary table past the end", badOffset},
        {"binary reference out of range", makeBinary({"\xA1\x05"})},
        {"binary reference loop", makeBinary({"\xA1\x00"})},
        {"binary non-string key", makeBinary({"\xD1\x01\x01", "\x10\x01"})},
        {"binary lone surrogate", makeBinary({std::string("\x61\xD8\x00", 3)})},
        {"binary non-ASCII in ASCII string", makeBinary({"\x51\xE9"})},
        {"binary count past the file", makeBinary({"\x4F\x13\x7f\xff\xff\xff\xff\xff\xff\xff"})},
        {"binary string past its area", makeBinary({"\x5Ex"})},
        {"binary integer of 32 bytes", makeBinary({"\x15" + std::string(32, '\0')})},
        {"binary 128-bit integer beyond 64 bits",
         makeBinary({"\x14" + bigEndian(1, 8) + bigEndian(0, 8)})},
        {"binary null object", makeBinary({std::string(1, '\0')})},
        {"binary NaN date", makeBinary({"\x33" + bigEndian(0x7ff8000000000000ull, 8)})},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        try {
            parsePropertyList(bytes);
            // Reached only when parsing returned normally. An exception of another type is not
            // caught here and fails the test through the framework.
            ADD_FAILURE() << "parsed without error";
        } catch (const PlistError& error) {
            EXPECT_FALSE(error.description().empty());
        }
    }
}

// Reads two digits per byte and ignores an odd digit at the end. Writing the condition as i + 1 <
// size, not i < size - 1, keeps an empty string from wrapping around.
std::string fromHex(std::string_view hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return bytes;
}

// Seconds count from 2001-01-01 00:00 UTC: 63113904000 is 730485 days, the length of 2000
// Gregorian years, and so lands on 4001-01-01.
PlistDate absolute(double seconds) {
    return PlistDate::fromAbsoluteTime(seconds);
}

// Bytes python's plistlib wrote (plistlib.dumps) for values across the whole range of the
// format, and the XML date it wrote for each date.
TEST(Plist, DatesAndUidsKeepWhatPlistlibWrote) {
    // Shared by the rows whose file is a single object of nine bytes, a marker and eight bytes of
    // payload. It records where the offset table starts, so rows with objects of another size
    // spell out their own ending.
    const std::string trailer =
        "080000000000000101000000000000000100000000000000000000000000000011";
    const struct {
        const char* name;
        std::string binary;
        PlistValue value;
        // Null for rows whose top value is not a date; they skip the XML checks.
        const char* xmlDate;
    } cases[] = {
        {"distant future", fromHex("62706c697374303033422d63c37f000000" + trailer),
         absolute(63113904000.0), "4001-01-01T00:00:00Z"},
        {"year one", fromHex("62706c697374303033c22d63c37f000000" + trailer),
         absolute(-63113904000.0), "0001-01-01T00:00:00Z"},
        {"1600", fromHex("62706c697374303033c2078b3ae6000000" + trailer), absolute(-12640017600.0),
         "1600-06-15T12:00:00Z"},
        {"last second XML holds", fromHex("62706c697374303033424d62d23c7f8000" + trailer),
         absolute(252423993599.0), "9999-12-31T23:59:59Z"},
        {"just past 2262", fromHex("62706c69737430303341feb71b78000000" + trailer),
         absolute(8245065600.0), "2262-04-12T00:00:00Z"},
        {"just before 1677", fromHex("62706c697374303033c2030094d0000000" + trailer),
         absolute(-10201766400.0), "1677-09-20T00:00:00Z"},
        {"microseconds", fromHex("62706c69737430303341c5f45cac8fcd68" + trailer),
         absolute(736672089.123456), "2024-05-06T07:08:09Z"},
        {"UID 0",
         fromHex(
             "62706c6973743030800008000000000000010100000000000000010000000000000000000000000000"
             "000a"),
         PlistUid(0), nullptr},
        {"UID 258",
         fromHex("62706c697374303081010208000000000000010100000000000000010000000000000000000000000"
                 "000000b"),
         PlistUid(258), nullptr},
        {"UID 2^32", fromHex("62706c6973743030870000000100000000" + trailer),
         PlistUid(std::uint64_t{1} << 32), nullptr},
        {"UID 2^64 - 1", fromHex("62706c697374303087ffffffffffffffff" + trailer),
         PlistUid(~std::uint64_t{0}), nullptr},
        {"a keyed archive's members",
         fromHex("62706c6973743030d101025761726368697665a3030405800733422d63c37f00000053610d62080b"
                 "131719220000000000000101000000000000000600000000000000000000000000000026"),
         PlistDictionary{
             {"archive", PlistArray{PlistUid(7), absolute(63113904000.0), std::string("a\rb")}}},
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const PlistValue read = parsePropertyList(c.binary);
            EXPECT_EQ(read, c.value);
            // Rewritten, the file is byte for byte what plistlib wrote.
            EXPECT_EQ(writeBinaryPropertyList(read), c.binary);
            if (c.xmlDate != nullptr) {
                // Checked in both directions: the writer must put exactly this element on a line
                // of its own, and the reader must turn it into the whole second. Rounding goes
                // down with floor, so a fraction is dropped toward the earlier second also for
                // dates before 2001.
                const std::string element = std::string("<date>") + c.xmlDate + "</date>";
                EXPECT_NE(writeXmlPropertyList(read).find("\n" + element + "\n"),
                          std::string::npos);
                // XML holds whole seconds.
                EXPECT_EQ(parsePropertyList("<plist>" + element + "</plist>").date(),
                          absolute(std::floor(read.date().absoluteTime())));
            }
        } catch (const PlistError& error) {
            ADD_FAILURE() << error.description();
        }
    }

    // Only a time point asked for is clamped to what one holds.
    const PlistDate distantFuture = absolute(63113904000.0);
    // Where system_clock counts nanoseconds in 64 bits, its time points reach from 1677 to 2262,
    // so the years 4001 and 0000 fall outside on either side. The date itself keeps its seconds.
    EXPECT_EQ(distantFuture.timePoint(), std::chrono::system_clock::time_point::max());
    EXPECT_EQ(absolute(-63114076800.0).timePoint(), std::chrono::system_clock::time_point::min());
    // A time point stays exact to the nanosecond; seconds read give the plainest time
    // point that holds them, as plistlib's microseconds.
    const auto nanoseconds = utc(2026, 12, 17, 9, 30, 0) + 123456789ns;
    EXPECT_EQ(PlistValue(nanoseconds).date().timePoint(), nanoseconds);
    EXPECT_EQ(absolute(736672089.123456).timePoint(), utc(2024, 5, 6, 7, 8, 9) + 123456us);
    // The platform's distant past (0000-12-30) still fits XML's four digits; a date
    // beyond them is refused there and kept in binary.
    const PlistValue distantPast = absolute(-63114076800.0);
    EXPECT_EQ(parsePropertyList(writeXmlPropertyList(distantPast)), distantPast);
    // 1e12 seconds are more than 31,000 years, far outside four-digit years in both directions.
    // Infinity can be compared after the round trip because it equals itself, which a NaN would
    // not.
    for (const double far : {1e12, -1e12, std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(far);
        EXPECT_EQ(parsePropertyList(writeBinaryPropertyList(absolute(far))),
                  PlistValue(absolute(far)));
        EXPECT_THROW(writeXmlPropertyList(absolute(far)), PlistError);
    }
    // XML writes a UID as the dictionary the platform gives it there.
    EXPECT_EQ(parsePropertyList(writeXmlPropertyList(PlistUid(258))),
              PlistValue(PlistDictionary{{"CF$UID", 258}}));
    // The conversion goes one way: a UID sent through XML comes back as a dictionary and no longer
    // equals the value it started from.
    EXPECT_NE(PlistValue(PlistUid(258)), PlistValue(PlistDictionary{{"CF$UID", 258}}));
}

// XML reads CR LF and a lone CR as LF, so only "&#13;" gives a CR: what plistlib
// (expat) read from each text. And what XML cannot hold is refused, as plistlib does.
TEST(Plist, XmlLineEndsAndControlCharactersAreAsXmlHasThem) {
    // In the last row the four characters make three line ends: the first CR stands alone, the
    // second pairs with the LF after it, and the final LF is its own.
    const struct {
        const char* name;
        std::string xml;
        PlistValue value;
    } reads[] = {
        {"CR LF and CR in keys, text and between elements",
         "<plist version=\"1.0\">\r\n<dict>\r\n\t<key>k\r1</key>\r\n\t<string>a\r\nb\rc</string>"
         "\r\n</dict>\r\n</plist>\r\n",
         PlistDictionary{{"k\n1", "a\nb\nc"}}},
        {"references", "<plist version=\"1.0\"><string>a&#13;b&#13;&#10;c</string></plist>",
         "a\rb\r\nc"},
        {"CDATA", "<plist version=\"1.0\"><string><![CDATA[x\r\ny\rz]]></string></plist>",
         "x\ny\nz"},
        {"CR CR LF LF", "<plist version=\"1.0\"><string>\r\r\n\n</string></plist>", "\n\n\n"},
    };
    for (const auto& c : reads) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parsePropertyList(c.xml), c.value);
    }

    // The writer must turn each CR into a reference while LF and tab stay as they are. A raw CR
    // would be read back as LF, and the round trip below would lose it.
    const PlistValue withCr = PlistDictionary{{"x\ry", "a\rb\r\nc\td"}};
    const std::string written = writeXmlPropertyList(withCr);
    EXPECT_NE(written.find("<key>x&#13;y</key>"), std::string::npos) << written;
    EXPECT_NE(written.find("<string>a&#13;b&#13;\nc\td</string>"), std::string::npos) << written;
    EXPECT_EQ(parsePropertyList(written), withCr);

    // The first literal is split because a hex escape takes all the hex digits that follow, and b
    // is one of them. The string of one zero byte is built by count, as a literal would come out
    // empty. The last two are U+FFFE and U+FFFF, which are well-formed UTF-8 but not characters
    // XML allows.
    for (const std::string& text : {std::string("a\x01"
                                                "b"),
                                    std::string(1, '\0'), std::string("x\x1fy"),
                                    std::string("\xEF\xBF\xBE"), std::string("\xEF\xBF\xBF")}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(writeXmlPropertyList(PlistValue(text)), PlistError);
        // Keys are tried as well as values, since both end up as element text.
        EXPECT_THROW(writeXmlPropertyList(PlistValue(PlistDictionary{{text, 1}})), PlistError);
        // The binary form holds them, and keeps them.
        EXPECT_EQ(parsePropertyList(writeBinaryPropertyList(PlistValue(text))), PlistValue(text));
    }
}

// The python interpreter whose plistlib is the reference, when this machine has one.
std::optional<std::string> pythonWithPlistlib() {
    // Paths are tried in order and the first usable one wins.
    for (const char* candidate : {"/usr/bin/python3", "/usr/local/bin/python3"}) {
        // Tested first so that no process is started for a path that is absent or not executable.
        if (::access(candidate, X_OK) != 0)
            continue;
        platform::ProcessRequest request;
        request.executable = candidate;
        request.arguments = {"-c", "import plistlib"};
        // An exit status of 0 means the import worked; an interpreter without the module is passed
        // over.
        if (platform::defaultProcessRunner().run(request).exitedWith(0))
            return candidate;
    }
    return std::nullopt;
}

// plistlib makes files in both formats with values over the whole of the format (dates of
// every year it can hold, to the microsecond; UIDs; text with CR, CR LF, tabs and
// references; files with CR LF line ends), Brivane reads each and writes it again in its
// own format, and plistlib reads the two as equal.
TEST(Plist, PlistlibReadsWhatBrivaneRewritesAsWhatItWrote) {
    const auto python = pythonWithPlistlib();
    // The comparison needs the reference implementation, so a machine without it skips the test
    // and does not fail it.
    if (!python)
        GTEST_SKIP() << "no python3 with plistlib here";
    testing::TempDir dir;
    // One script serves both ends. In make mode it writes 300 files, binary for even numbers and
    // XML for odd ones, from a fixed seed so that a failure can be repeated. XML files get
    // whole-second dates and no UIDs. Each CR travels as the marker @CR@ through plistlib and
    // becomes a reference only after the line ends were changed to CR LF, so neither step disturbs
    // the other. Containers come up only below depth 3, which bounds the nesting. In the other
    // mode each file is compared with its .out partner.
    const std::string script = R"(
import datetime, os, plistlib, random, sys
folder, mode = sys.argv[1], sys.argv[2]
rng = random.Random(73)
def date(micro):
    d = datetime.datetime(1, 1, 1) + datetime.timedelta(seconds=rng.randrange(315537897600))
    return d.replace(microsecond=rng.randrange(1000000)) if micro else d
def text():
    return "".join(rng.choice(["a", "Z", " ", "\t", "\n", "\r", "\r\n", "&", "<", "\u00e9",
                               "\u65e5", "\U0001F389"]) for _ in range(rng.randrange(12)))
def value(depth, binary):
    kind = rng.randrange(9 if depth < 3 else 6)
    if kind == 0: return date(binary)
    if kind == 1: return text()
    if kind == 2: return rng.randrange(-2**63, 2**64)
    if kind == 3: return plistlib.UID(rng.randrange(2**64)) if binary else rng.random() * 1e9
    if kind == 4: return bytes(rng.randrange(256) for _ in range(rng.randrange(40)))
    if kind == 5: return rng.choice([True, False, 0.5, -1e300])
    if kind == 6: return [value(depth + 1, binary) for _ in range(rng.randrange(5))]
    return {text(): value(depth + 1, binary) for _ in range(rng.randrange(5))}
def xml(v):
    # plistlib writes a CR as a line end; a reference keeps it, and line ends become CR LF.
    out = plistlib.dumps(v, fmt=plistlib.FMT_XML).replace(b"\n", b"\r\n")
    return out.replace(b"@CR@", b"&#13;")
def marked(v):
    if isinstance(v, str): return v.replace("\r", "@CR@")
    if isinstance(v, list): return [marked(x) for x in v]
    if isinstance(v, dict): return {marked(k): marked(x) for k, x in v.items()}
    return v
if mode == "make":
    for i in range(300):
        binary = i % 2 == 0
        v = {"root": value(0, binary)}
        data = plistlib.dumps(v, fmt=plistlib.FMT_BINARY) if binary else xml(marked(v))
        open(os.path.join(folder, "%03d.plist" % i), "wb").write(data)
else:
    bad = 0
    names = sorted(n for n in os.listdir(folder) if n.endswith(".plist"))
    for name in names:
        a = plistlib.load(open(os.path.join(folder, name), "rb"))
        b = plistlib.load(open(os.path.join(folder, name + ".out"), "rb"))
        if a != b:
            bad += 1
            print(name, repr(a)[:300], repr(b)[:300])
    print("compared", len(names), "differ", bad)
)";
    // With -c, python puts the arguments after the script into sys.argv from index 1, here the
    // folder and the mode. On failure the output is still returned, along with the error text in
    // the test log.
    const auto runPython = [&](const std::string& mode) {
        platform::ProcessRequest request;
        request.executable = *python;
        request.arguments = {"-c", script, dir.path(), mode};
        const platform::ProcessResult result = platform::defaultProcessRunner().run(request);
        EXPECT_TRUE(result.exitedWith(0)) << result.standardError;
        return result.standardOutput;
    };
    runPython("make");
    int rewritten = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        try {
            // Filled by the read and handed to the write, so each file is rewritten in the format
            // it came in.
            PlistFormat format{};
            const PlistValue value = readPropertyListFile(entry.path().string(), &format);
            dir.write(name + ".out", writePropertyList(value, format));
            ++rewritten;
        } catch (const Error& error) {
            ADD_FAILURE() << error.description();
        }
    }
    EXPECT_EQ(rewritten, 300);
    // The full line is compared, count included, so a run that found no files could not pass as
    // one without differences. The line end comes from python's print.
    EXPECT_EQ(runPython("compare"), "compared 300 differ 0\n");
}

TEST(Plist, NestingAndExpansionBombsErrorOut) {
    constexpr std::size_t kDeep = 100000;
    // Left unclosed, like the text below: the parser must give up on depth long before it reaches
    // the end, and before recursion uses up the stack.
    std::string xml = "<plist>";
    for (std::size_t i = 0; i < kDeep; ++i)
        xml += "<array>";
    std::string text(kDeep, '(');
    // Each object is an array holding one reference to the next object, down to a single scalar.
    // References take four bytes because 100000 objects are more than two bytes can number.
    std::vector<std::string> chain;
    for (std::uint64_t i = 1; i < kDeep; ++i)
        chain.push_back("\xA1" + bigEndian(i, 4));
    chain.push_back("\x09");
    // Each level holds the next twice: 2^60 values from a few hundred bytes.
    std::vector<std::string> doubling;
    // This makes 59 nested arrays, well under the 512 levels tested below, so the nesting limit
    // cannot be what stops it. The reader needs a bound on how much shared objects may expand.
    for (std::uint64_t i = 1; i < 60; ++i)
        doubling.push_back("\xA2" + bigEndian(i, 4) + bigEndian(i, 4));
    doubling.push_back("\x09");

    for (const std::string& bomb : {xml, text, makeBinary(chain, 4), makeBinary(doubling, 4)}) {
        EXPECT_THROW(parsePropertyList(bomb), PlistError);
    }

    // The limit is the nesting of arrays and dictionaries: 512 levels read, 513 do not.
    const auto nested = [](std::size_t levels) {
        // In the old text format this is an array in an array and so on, the innermost one empty.
        return std::string(levels, '(') + std::string(levels, ')');
    };
    EXPECT_NO_THROW(parsePropertyList(nested(512)));
    EXPECT_THROW(parsePropertyList(nested(513)), PlistError);

    // Writers refuse a value built deeper than the limit instead of recursing on.
    PlistValue deep = PlistArray{};
    // 600 wraps around an empty array make 601 levels, above the limit of 512.
    for (int i = 0; i < 600; ++i)
        deep = PlistValue(PlistArray{std::move(deep)});
    EXPECT_THROW(writeXmlPropertyList(deep), PlistError);
    EXPECT_THROW(writeBinaryPropertyList(deep), PlistError);
}

// A small deterministic generator, so every run mutates the same way.
class Mutator {
  public:
    // One xorshift step on the 64-bit state; the result is 32 bits from its middle, starting at
    // bit 11.
    std::uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<std::uint32_t>(state_ >> 11);
    }
    // Gives 0 to n - 1, so below(5) gives 0 to 4. An n of 0 is answered with 0, since the
    // remainder by zero is undefined.
    std::size_t below(std::size_t n) { return n == 0 ? 0 : next() % n; }

    // Works on its own copy and applies one to four edits. The loop also ends once a truncation
    // has left nothing, because every edit needs a byte to aim at.
    std::string mutate(std::string bytes, bool binary) {
        const std::size_t edits = 1 + below(4);
        for (std::size_t e = 0; e < edits && !bytes.empty(); ++e) {
            // Binary files: half the edits go to the offset table and trailer.
            const std::size_t tail = std::min<std::size_t>(bytes.size(), 64);
            // Counting back from the last byte by at most tail - 1 stays inside the string. The 64
            // bytes cover the 32-byte trailer and what lies just before it. For XML and text the
            // coin is not even drawn, as the condition stops at binary.
            const std::size_t pos =
                binary && (next() & 1) ? bytes.size() - 1 - below(tail) : below(bytes.size());
            switch (below(5)) {
                case 0:
                    // Flips a single bit, which always changes the byte, while the random byte in
                    // the next case may equal the old one.
                    bytes[pos] = static_cast<char>(bytes[pos] ^ (1 << below(8)));
                    break;
                case 1:
                    bytes[pos] = static_cast<char>(next());
                    break;
                case 2:
                    // Cuts the file off at the position; at 0 nothing remains and the loop ends.
                    bytes.resize(pos);
                    break;
                case 3: {
                    std::string inserted;
                    for (std::size_t i = below(8) + 1; i > 0; --i) {
                        inserted.push_back(static_cast<char>(next()));
                    }
                    bytes.insert(pos, inserted);
                    break;
                }
                default:
                    // Repeats up to 15 bytes from elsewhere in the file, which tends to produce
                    // duplicated structure and not mere noise. substr shortens the piece at the
                    // end of the string and returns a copy, so inserting into the same string does
                    // not disturb the source.
                    bytes.insert(pos, bytes.substr(below(bytes.size()), below(16)));
                    break;
            }
        }
        return bytes;
    }

  private:
    // Must not be zero: shifting and combining zero gives zero again, and every draw would be the
    // same.
    std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

TEST(Plist, MutatedInputEndsInErrorsOrValidValues) {
    // Shared by all three files, so adding a file or changing the number of rounds also changes
    // the mutations of what comes after it.
    Mutator mutator;
    int errors = 0;
    int values = 0;
    for (const char* name : {"sample_xml.plist", "sample_binary.plist", "sample_text.plist"}) {
        const std::string original = fixture(name);
        // Decides from the header whether the mutator should favor the end of the file.
        const bool binary = original.starts_with("bplist");
        for (int i = 0; i < 150; ++i) {
            const std::string bytes = mutator.mutate(original, binary);
            try {
                const PlistValue value = parsePropertyList(bytes);
                ++values;
                // Whatever was read is a proper value: it writes and reads back unchanged,
                // and XML either holds it or refuses it whole.
                const std::string written = writeBinaryPropertyList(value);
                // Compares the written bytes and not the values, so the check also works for a
                // real mutated into NaN, which does not equal itself in ordinary comparison.
                EXPECT_EQ(writeBinaryPropertyList(parsePropertyList(written)), written);
                std::string xml;
                try {
                    xml = writeXmlPropertyList(value);
                } catch (const PlistError& refused) {
                    EXPECT_NE(refused.description().find("XML cannot hold"), std::string::npos)
                        << refused.description();
                    // The value was already counted above, so leaving here skips only the XML
                    // read.
                    continue;
                }
                EXPECT_NO_THROW(parseXmlPropertyList(xml));
            } catch (const PlistError&) {
                ++errors;
            } catch (const std::exception& other) {
                // Anything but a PlistError is a failure, and the file name with the round number
                // tells which mutation caused it.
                ADD_FAILURE() << name << " mutation " << i << ": " << other.what();
            }
        }
    }
    // Both outcomes must occur, or the mutations are too harsh or too mild to test anything.
    EXPECT_GT(errors, 0);
    EXPECT_GT(values, 0);
    // Three files at 150 rounds make 450. A value that parsed but then failed to write or read
    // back as binary would be counted as a value and as an error, pushing the sum above that.
    EXPECT_EQ(errors + values, 450);
}

TEST(Plist, FilesAreWrittenAtomicallyAndReadWhole) {
    testing::TempDir dir;
    const std::string path = dir / "com.example.plist";
    const PlistValue first = PlistDictionary{{"Label", "first"}};
    const PlistValue second = PlistDictionary{{"Label", "second"}};

    writePropertyListFileAtomically(path, first, PlistFormat::xml);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The mask removes the file type, which st_mode holds beside the permission bits.
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    PlistFormat format{};
    EXPECT_EQ(readPropertyListFile(path, &format), first);
    EXPECT_EQ(format, PlistFormat::xml);

    // Rewriting keeps the file's permissions and leaves no temporary behind.
    chmod(path.c_str(), 0640);
    // Also switches the format under the same name, so the check below shows that the reader goes
    // by content and not by the file's extension.
    writePropertyListFileAtomically(path, second, PlistFormat::binary);
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(readPropertyListFile(path, &format), second);
    EXPECT_EQ(format, PlistFormat::binary);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);

    // Failures throw and leave the old file as it was.
    EXPECT_THROW(
        writePropertyListFileAtomically(path, PlistValue(std::string("\xff")), PlistFormat::binary),
        PlistError);
    EXPECT_THROW(
        writePropertyListFileAtomically(dir / "missing/x.plist", first, PlistFormat::binary),
        Error);
    EXPECT_EQ(readPropertyListFile(path), second);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);

    // Reading: a missing file, a FIFO (which must not block) and an oversized file.
    EXPECT_THROW(readPropertyListFile(dir / "absent.plist"), Error);
    const std::string fifo = dir / "fifo.plist";
    // Nobody opens the writing end, so an ordinary blocking open for reading would hang the test
    // here.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_THROW(readPropertyListFile(fifo), Error);
    // The last argument limits the size in bytes. The file now holds a binary list, whose 8-byte
    // header and 32-byte trailer alone exceed 8.
    EXPECT_THROW(readPropertyListFile(path, nullptr, 8), Error);
}

TEST(PlistValue, IntegersCompareByValueAndAccessorsCheckTheirType) {
    EXPECT_EQ(PlistValue(5u), PlistValue(5));
    EXPECT_EQ(PlistValue(std::uint64_t{1} << 63).integer().unsignedValue(), std::uint64_t{1} << 63);
    // 2^63 is one more than a signed 64-bit integer holds, so the signed accessor stops at the
    // maximum and does not wrap to a negative number.
    EXPECT_EQ(PlistValue(std::uint64_t{1} << 63).integer().signedValue(),
              std::numeric_limits<std::int64_t>::max());
    // The same clamping at the other end: a negative number asked for as unsigned gives 0.
    EXPECT_EQ(PlistValue(-3).integer().unsignedValue(), 0u);
    // Only integers are compared across signedness; a real or a boolean of the same numeric value
    // remains a different value.
    EXPECT_NE(PlistValue(1), PlistValue(1.0));
    EXPECT_NE(PlistValue(1), PlistValue(true));
    EXPECT_TRUE(PlistValue("text").isString());
    // A value built without arguments is a dictionary, not some separate null state.
    EXPECT_TRUE(PlistValue().isDictionary());
    EXPECT_THROW(PlistValue(1).string(), PlistError);
    EXPECT_THROW(PlistValue("x").dictionary(), PlistError);
}

}  // namespace
}  // namespace brivane::platform
