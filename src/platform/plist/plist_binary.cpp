// Binary property lists ("bplist00"): objects, then an offset table, then a 32-byte
// trailer. Every offset, reference, size and count is checked against the file before it
// is used, references may not loop, and shared objects are charged against an expansion
// budget so a small file cannot unfold into a huge tree.
#include <bit>
#include <cstring>
#include <limits>

#include "platform/plist/plist.h"
#include "platform/plist/plist_support.h"

namespace brivane::platform {

namespace {

using namespace plist_detail;

constexpr std::string_view kMagic = "bplist00";
constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kTrailerSize = 32;
// Charged for every value built, so values with no payload of their own, such as booleans, still
// use up the budget.
constexpr std::size_t kValueCost = 32;

// Reads in two stages: read() checks the trailer and fills the fields that describe the file, then
// readObject() follows references recursively from the top object. The helpers rely on those
// fields, so read() must come first. The bytes and the limits are only viewed and must outlive the
// reader.
class BinaryReader {
  public:
    BinaryReader(std::string_view bytes, const PlistLimits& limits)
        : bytes_(bytes), limits_(limits) {}

    PlistValue read() {
        if (bytes_.size() < kHeaderSize + kTrailerSize || !bytes_.starts_with(kMagic)) {
            fail("not a bplist00 file");
        }
        const std::size_t trailer = bytes_.size() - kTrailerSize;
        // The trailer's first six bytes are not looked at. Then come two one-byte sizes and three
        // eight-byte big-endian numbers: 6 + 2 + 24 = 32.
        offsetSize_ = byteAt(trailer + 6);
        refSize_ = byteAt(trailer + 7);
        const std::uint64_t objectCount = readUnsigned(trailer + 8, 8);
        const std::uint64_t topObject = readUnsigned(trailer + 16, 8);
        const std::uint64_t tableOffset = readUnsigned(trailer + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) {
            fail("bad offset or reference size");
        }
        if (tableOffset < kHeaderSize || tableOffset > trailer)
            fail("offset table out of range");
        // Dividing the space, not multiplying the count, keeps a huge count from overflowing. With
        // 10 bytes between table start and trailer and two-byte offsets, at most 5 objects pass.
        if (objectCount == 0 || objectCount > (trailer - tableOffset) / offsetSize_) {
            fail("object count does not fit the offset table");
        }
        if (topObject >= objectCount)
            fail("top object out of range");
        tableOffset_ = tableOffset;
        objectCount_ = objectCount;
        onPath_.assign(objectCount, false);
        const std::size_t factor = limits_.maxExpansionFactor;
        // The division tests for overflow before the product is formed, and half the size_t range
        // is the ceiling. With the default factor of 64, a 100-byte file gets 6400 + 1048576 =
        // 1054976.
        budget_ = bytes_.size() > (std::numeric_limits<std::size_t>::max() >> 1) / (factor + 1)
                      ? std::numeric_limits<std::size_t>::max() >> 1
                      : bytes_.size() * factor + (1u << 20);
        return readObject(topObject);
    }

  private:
    [[noreturn]] static void fail(const std::string& what) {
        throw PlistError("Malformed binary property list: " + what + ".");
    }

    std::uint8_t byteAt(std::size_t pos) const { return static_cast<std::uint8_t>(bytes_[pos]); }

    // Big-endian: the bytes 01 2C give 1 * 256 + 44 = 300. There is no range check here, so
    // callers must first have shown that the bytes lie inside the file.
    std::uint64_t readUnsigned(std::size_t pos, std::size_t width) const {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i)
            value = (value << 8) | byteAt(pos + i);
        return value;
    }

    // The object area runs from the header to the offset table.
    void require(std::uint64_t pos, std::uint64_t length) const {
        // Compares with the space left rather than adding pos and length, whose sum could wrap. A
        // length of zero at the very end passes, as an empty string whose marker is the last byte
        // needs.
        if (pos > tableOffset_ || length > tableOffset_ - pos)
            fail("object runs past its area");
    }

    // Takes the cost of one value off the budget. An object reached by two references is parsed
    // and charged twice, which is what bounds the unfolding.
    void charge(std::uint64_t payload) {
        const std::uint64_t cost = kValueCost + payload;
        if (cost > budget_)
            fail("shared objects unfold beyond the size limit");
        budget_ -= static_cast<std::size_t>(cost);
    }

    std::uint64_t objectOffset(std::uint64_t ref) const {
        if (ref >= objectCount_)
            fail("object reference out of range");
        const std::uint64_t offset = readUnsigned(tableOffset_ + ref * offsetSize_, offsetSize_);
        if (offset < kHeaderSize || offset >= tableOffset_)
            fail("object offset out of range");
        return offset;
    }

    // A sized integer object at `pos` (marker 0x1n); advances past it.
    PlistInteger readIntegerObject(std::uint64_t& pos) const {
        require(pos, 1);
        const std::uint8_t marker = byteAt(pos);
        if ((marker & 0xF0) != 0x10)
            fail("expected an integer");
        const unsigned exponent = marker & 0x0F;
        if (exponent > 4)
            fail("integer of unsupported size");
        // The low nibble is a power of two: marker 0x12 gives 1 << 2 = 4 bytes, and 0x14 gives 16.
        const std::size_t width = std::size_t{1} << exponent;
        require(pos + 1, width);
        const auto start = static_cast<std::size_t>(pos + 1);
        pos += 1 + width;
        // Widths one, two and four are unsigned, so the single byte FF is 255, while eight bytes
        // are signed, so eight FF bytes are -1.
        if (width < 8)
            return PlistInteger::fromUnsigned(readUnsigned(start, width));
        if (width == 8) {
            return PlistInteger::fromSigned(static_cast<std::int64_t>(readUnsigned(start, 8)));
        }
        // 128-bit: only the values a 64-bit integer can hold, signed or unsigned.
        const std::uint64_t high = readUnsigned(start, 8);
        const std::uint64_t low = readUnsigned(start + 8, 8);
        if (high == 0)
            return PlistInteger::fromUnsigned(low);
        // A negative number must be sign-extended: the upper half all ones and the top bit of the
        // lower half set. Without the second test, a value below the signed 64-bit range would
        // come out positive.
        if (high == ~std::uint64_t{0} && (low >> 63) != 0) {
            return PlistInteger::fromSigned(static_cast<std::int64_t>(low));
        }
        fail("integer beyond 64 bits");
    }

    // The element count of a string, data or collection: the low nibble, or a following
    // integer object when the nibble is 0xF. Advances `pos` past the marker and count.
    std::uint64_t readCount(std::uint64_t& pos) const {
        const std::uint8_t nibble = byteAt(static_cast<std::size_t>(pos)) & 0x0F;
        pos += 1;
        // A nibble of 0 to 14 is the count itself. The bytes 5F 10 14 start a string of 20
        // characters: F defers to the integer object 10 14.
        if (nibble != 0x0F)
            return nibble;
        const PlistInteger count = readIntegerObject(pos);
        if (count.isNegative())
            fail("negative count");
        return count.unsignedValue();
    }

    std::uint64_t readRef(std::uint64_t pos) const {
        return readUnsigned(static_cast<std::size_t>(pos), refSize_);
    }

    std::string readString(std::uint64_t ref) {
        const std::uint64_t offset = objectOffset(ref);
        const std::uint8_t type = byteAt(static_cast<std::size_t>(offset)) & 0xF0;
        if (type != 0x50 && type != 0x60)
            fail("dictionary key is not a string");
        return readObject(ref).string();
    }

    PlistValue readObject(std::uint64_t ref) {
        const std::uint64_t offset = objectOffset(ref);
        if (onPath_[ref])
            fail("object references loop");
        // Marks the object only while it is being read. A reference back to an object still open
        // is a loop, while one to a finished object is allowed sharing and is parsed again.
        onPath_[ref] = true;
        PlistValue value = readObjectAt(offset);
        onPath_[ref] = false;
        return value;
    }

    PlistValue readObjectAt(std::uint64_t pos) {
        const std::uint8_t marker = byteAt(static_cast<std::size_t>(pos));
        switch (marker & 0xF0) {
            case 0x00:
                charge(0);
                if (marker == 0x08)
                    return PlistValue(false);
                if (marker == 0x09)
                    return PlistValue(true);
                fail("unsupported object type");
            case 0x10:
                charge(0);
                return PlistValue(readIntegerObject(pos));
            case 0x20: {
                charge(0);
                if (marker == 0x22) {
                    require(pos + 1, 4);
                    const auto bits = static_cast<std::uint32_t>(readUnsigned(pos + 1, 4));
                    return PlistValue(static_cast<double>(std::bit_cast<float>(bits)));
                }
                if (marker == 0x23) {
                    require(pos + 1, 8);
                    return PlistValue(std::bit_cast<double>(readUnsigned(pos + 1, 8)));
                }
                fail("real of unsupported size");
            }
            case 0x30: {
                if (marker != 0x33)
                    fail("unsupported object type");
                charge(0);
                require(pos + 1, 8);
                try {
                    return PlistValue(PlistDate::fromAbsoluteTime(
                        std::bit_cast<double>(readUnsigned(pos + 1, 8))));
                } catch (const PlistError& error) {
                    fail(error.description());
                }
            }
            case 0x40: {
                const std::uint64_t length = readCount(pos);
                // Bounds the length by the object area before charge() adds to it, so that the
                // addition cannot overflow.
                require(pos, length);
                charge(length);
                const auto* begin = reinterpret_cast<const std::uint8_t*>(bytes_.data() + pos);
                return PlistValue(PlistData(begin, begin + length));
            }
            case 0x50: {
                const std::uint64_t length = readCount(pos);
                require(pos, length);
                charge(length);
                std::string text(bytes_.substr(static_cast<std::size_t>(pos), length));
                for (const char c : text) {
                    if (static_cast<unsigned char>(c) >= 0x80)
                        fail("ASCII string is not ASCII");
                }
                return PlistValue(std::move(text));
            }
            case 0x60: {
                const std::uint64_t units = readCount(pos);
                // Checked first because units * 2 could wrap around and then pass require().
                if (units > tableOffset_ / 2)
                    fail("object runs past its area");
                require(pos, units * 2);
                // Three UTF-8 bytes for each unit is the upper bound: a single unit takes up to
                // three, and a surrogate pair takes four for its two units.
                charge(units * 3);
                try {
                    return PlistValue(utf16BytesToUtf8(
                        bytes_.substr(static_cast<std::size_t>(pos), units * 2), true));
                } catch (const PlistError& error) {
                    fail(error.description());
                }
            }
            case 0x80: {
                const std::size_t width = (marker & 0x0F) + 1u;
                if (width > 8)
                    fail("UID of unsupported size");
                require(pos + 1, width);
                charge(0);
                return PlistValue(PlistUid(readUnsigned(static_cast<std::size_t>(pos + 1), width)));
            }
            case 0xA0:
                return readArray(pos);
            case 0xD0:
                return readDictionary(pos);
            default:
                fail("unsupported object type");
        }
    }

    PlistValue readArray(std::uint64_t pos) {
        DepthGuard guard(depth_, limits_.maxDepth);
        const std::uint64_t count = readCount(pos);
        if (count > tableOffset_ / refSize_)
            fail("array runs past its area");
        require(pos, count * refSize_);
        // Paid before reserve(), so the slots are covered before memory is taken. Each item is
        // charged again when read: an array of three integers costs 32 + 96 + 3 * 32 = 224.
        charge(count * kValueCost);
        PlistArray items;
        items.reserve(static_cast<std::size_t>(count));
        for (std::uint64_t i = 0; i < count; ++i)
            items.push_back(readObject(readRef(pos + i * refSize_)));
        return PlistValue(std::move(items));
    }

    PlistValue readDictionary(std::uint64_t pos) {
        DepthGuard guard(depth_, limits_.maxDepth);
        const std::uint64_t count = readCount(pos);
        if (count > tableOffset_ / refSize_ / 2)
            fail("dictionary runs past its area");
        // All key references come first, then all value references. With two pairs and one-byte
        // references, the keys are at pos and pos + 1, the values at pos + 2 and pos + 3.
        require(pos, 2 * count * refSize_);
        charge(count * kValueCost);
        PlistDictionary members;
        for (std::uint64_t i = 0; i < count; ++i) {
            std::string key = readString(readRef(pos + i * refSize_));
            // A repeated key is not an error; the later value replaces the earlier one.
            members.insert_or_assign(std::move(key),
                                     readObject(readRef(pos + (count + i) * refSize_)));
        }
        return PlistValue(std::move(members));
    }

    std::string_view bytes_;
    const PlistLimits& limits_;
    std::size_t offsetSize_ = 0;
    std::size_t refSize_ = 0;
    std::uint64_t objectCount_ = 0;
    std::uint64_t tableOffset_ = 0;
    std::vector<bool> onPath_;
    std::size_t budget_ = 0;
    std::size_t depth_ = 0;
};

// The smallest number of bytes that holds `value`.
std::size_t byteWidth(std::uint64_t value) {
    std::size_t width = 1;
    // The width test comes first, since shifting a 64-bit value by 64 is undefined. Zero still
    // takes one byte, and 70000 takes three.
    while (width < 8 && (value >> (8 * width)) != 0)
        ++width;
    return width;
}

// Integers and UIDs are stored in one, two, four or eight bytes.
std::size_t storedWidth(std::uint64_t value) {
    const std::size_t width = byteWidth(value);
    // The integer marker can only state powers of two, so 70000 goes up from three bytes to four.
    // Offsets and references use byteWidth() as it is.
    return width == 1 ? 1 : width == 2 ? 2 : width <= 4 ? 4 : 8;
}

// Works in two passes: add() numbers the objects and collects their references, then write()
// encodes them in that order. The split is needed because the width of a reference depends on the
// final object count. Objects hold pointers and views, so the value must stay unchanged until
// write() returns. The tables are not cleared, so one writer serves one write().
class BinaryWriter {
  public:
    explicit BinaryWriter(const PlistLimits& limits) : limits_(limits) {}

    std::string write(const PlistValue& value) {
        add(value);
        // The highest index decides the width: 256 objects still fit one-byte references, 257 need
        // two. add() has made at least one object, so the subtraction cannot wrap.
        refSize_ = byteWidth(objects_.size() - 1);
        std::string out(kMagic);
        std::vector<std::uint64_t> offsets;
        offsets.reserve(objects_.size());
        for (const Object& object : objects_) {
            offsets.push_back(out.size());
            encode(object, out);
        }
        const std::uint64_t tableOffset = out.size();
        // Offsets only grow, so the last one is the largest and its width serves them all.
        const std::size_t offsetSize = byteWidth(offsets.empty() ? 0 : offsets.back());
        for (const std::uint64_t offset : offsets)
            appendBigEndian(out, offset, offsetSize);
        out.append(6, '\0');
        out.push_back(static_cast<char>(offsetSize));
        out.push_back(static_cast<char>(refSize_));
        appendBigEndian(out, objects_.size(), 8);
        appendBigEndian(out, 0, 8);  // the top object is always the first
        appendBigEndian(out, tableOffset, 8);
        return out;
    }

  private:
    struct Object {
        const PlistValue* value = nullptr;  // null for a dictionary key
        std::string_view key;
        std::vector<std::uint64_t> refs;  // children; for dictionaries keys then values
    };

    static void appendBigEndian(std::string& out, std::uint64_t value, std::size_t width) {
        for (std::size_t i = width; i-- > 0;)
            out.push_back(static_cast<char>(value >> (8 * i)));
    }

    // Returns the index of the text, adding an object only on first sight. Keys and string values
    // share the table, so a value equal to an earlier key refers to the key's object; encode()
    // writes the same bytes for both.
    std::uint64_t addString(std::string_view text, const PlistValue* value) {
        if (!isValidUtf8(text))
            throw PlistError("Property-list text is not valid UTF-8.");
        // Equal strings are written once, as the platform does; keys repeat a lot.
        if (const auto it = strings_.find(text); it != strings_.end())
            return it->second;
        const std::uint64_t index = objects_.size();
        objects_.push_back(Object{value, text, {}});
        strings_.emplace(text, index);
        return index;
    }

    std::uint64_t add(const PlistValue& value) {
        if (value.isString())
            return addString(value.string(), &value);
        // The index is taken before the children are added, so a parent precedes its children and
        // the root is object 0, which the trailer relies on.
        const std::uint64_t index = objects_.size();
        objects_.push_back(Object{&value, {}, {}});
        if (value.isArray()) {
            DepthGuard guard(depth_, limits_.maxDepth);
            std::vector<std::uint64_t> refs;
            refs.reserve(value.array().size());
            for (const PlistValue& item : value.array())
                refs.push_back(add(item));
            // Stored by index after the loop: the recursive calls grow objects_, which may move
            // its elements, so a reference taken earlier could dangle.
            objects_[index].refs = std::move(refs);
        } else if (value.isDictionary()) {
            DepthGuard guard(depth_, limits_.maxDepth);
            const PlistDictionary& members = value.dictionary();
            std::vector<std::uint64_t> refs;
            refs.reserve(members.size() * 2);
            // Two passes in the same order keep key i matched with value i. For a = 1 and b = "a",
            // taken in that order, the dictionary is object 0, the keys are 1 and 2, the number is
            // 3, and the references are 1, 2, 3, 1.
            for (const auto& member : members)
                refs.push_back(addString(member.first, nullptr));
            for (const auto& member : members)
                refs.push_back(add(member.second));
            objects_[index].refs = std::move(refs);
        }
        return index;
    }

    static void appendMarker(std::string& out, std::uint8_t type, std::uint64_t count) {
        // 15 itself cannot go in the nibble, as F announces a separate count. A 14-character ASCII
        // string starts with 5E, one of 15 with 5F 10 0F.
        if (count < 15) {
            out.push_back(static_cast<char>(type | count));
            return;
        }
        out.push_back(static_cast<char>(type | 0x0F));
        appendInteger(out, PlistInteger::fromUnsigned(count));
    }

    static void appendInteger(std::string& out, PlistInteger integer) {
        // Eight-byte integers are read back as signed, so a value above the signed range takes
        // sixteen bytes with a zero upper half.
        if (!integer.fitsSigned()) {
            out.push_back(static_cast<char>(0x14));
            appendBigEndian(out, 0, 8);
            appendBigEndian(out, integer.unsignedValue(), 8);
            return;
        }
        const std::int64_t value = integer.signedValue();
        // One-, two- and four-byte integers are unsigned; negatives take all eight.
        const std::size_t stored = value < 0 ? 8 : storedWidth(static_cast<std::uint64_t>(value));
        // The exponent of the width goes in the nibble: 300 is stored in two bytes and becomes 11
        // 01 2C.
        out.push_back(static_cast<char>(0x10 | std::countr_zero(stored)));
        appendBigEndian(out, static_cast<std::uint64_t>(value), stored);
    }

    void appendString(std::string& out, std::string_view text) const {
        bool ascii = true;
        for (const char c : text)
            ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        if (ascii) {
            appendMarker(out, 0x50, text.size());
            out.append(text);
            return;
        }
        // The count here is in UTF-16 units, not bytes: an é, two bytes in UTF-8, becomes 61 00
        // E9. addString() has already refused invalid UTF-8.
        const std::vector<char16_t> units = utf8ToUtf16(text);
        appendMarker(out, 0x60, units.size());
        for (const char16_t unit : units)
            appendBigEndian(out, unit, 2);
    }

    void encode(const Object& object, std::string& out) const {
        if (object.value == nullptr) {
            appendString(out, object.key);
            return;
        }
        const PlistValue& value = *object.value;
        switch (value.type()) {
            case PlistType::boolean:
                out.push_back(value.boolean() ? '\x09' : '\x08');
                return;
            case PlistType::integer:
                appendInteger(out, value.integer());
                return;
            case PlistType::real:
                out.push_back('\x23');
                appendBigEndian(out, std::bit_cast<std::uint64_t>(value.real()), 8);
                return;
            case PlistType::date:
                out.push_back('\x33');
                appendBigEndian(out, std::bit_cast<std::uint64_t>(value.date().absoluteTime()), 8);
                return;
            case PlistType::uid: {
                const std::size_t stored = storedWidth(value.uid().value());
                // UIDs keep the width less one in the nibble, unlike integers: four bytes give
                // marker 83, where an integer would have 12.
                out.push_back(static_cast<char>(0x80 | (stored - 1)));
                appendBigEndian(out, value.uid().value(), stored);
                return;
            }
            case PlistType::data:
                appendMarker(out, 0x40, value.data().size());
                out.append(reinterpret_cast<const char*>(value.data().data()), value.data().size());
                return;
            case PlistType::string:
                appendString(out, value.string());
                return;
            case PlistType::array:
                appendMarker(out, 0xA0, object.refs.size());
                for (const std::uint64_t ref : object.refs)
                    appendBigEndian(out, ref, refSize_);
                return;
            case PlistType::dictionary:
                // refs holds two entries for each pair, and the marker counts pairs.
                appendMarker(out, 0xD0, object.refs.size() / 2);
                for (const std::uint64_t ref : object.refs)
                    appendBigEndian(out, ref, refSize_);
                return;
        }
    }

    const PlistLimits& limits_;
    std::vector<Object> objects_;
    std::map<std::string_view, std::uint64_t, std::less<>> strings_;
    std::size_t refSize_ = 1;
    std::size_t depth_ = 0;
};

}  // namespace

PlistValue parseBinaryPropertyList(std::string_view bytes, const PlistLimits& limits) {
    // A new reader for each call, since a parse that throws leaves marks set in onPath_.
    return BinaryReader(bytes, limits).read();
}

std::string writeBinaryPropertyList(const PlistValue& value, const PlistLimits& limits) {
    return BinaryWriter(limits).write(value);
}

}  // namespace brivane::platform
