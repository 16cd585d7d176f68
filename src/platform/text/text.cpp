#include "platform/text/text.h"

#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>

#include "platform/dispatch/concurrent_perform.h"
#include "platform/text/icu_text.h"

namespace brivane::platform {

namespace {

using detail::fromUtf8;
using detail::toUtf8;

// Opening a collator loads and parses the locale's tailoring, so each kind is opened
// once and every thread works on its own clone (compare keeps per-call state).
std::unique_ptr<icu::Collator> openCollator(bool numeric) {
    // The C and POSIX locales map to en_US_POSIX, whose collation is code point order
    // with letter case as a primary difference; the root order is what a person expects.
    icu::Locale locale = icu::Locale::getDefault();
    if (std::string_view(locale.getVariant()) == "POSIX")
        locale = icu::Locale::getRoot();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status) || !collator) {
        status = U_ZERO_ERROR;
        collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            return nullptr;
    }
    // Secondary strength: base letters and accents count, letter case and width don't.
    collator->setStrength(icu::Collator::SECONDARY);
    status = U_ZERO_ERROR;
    collator->setAttribute(UCOL_NUMERIC_COLLATION, numeric ? UCOL_ON : UCOL_OFF, status);
    return collator;
}

const icu::Collator* sharedCollator(bool numeric) {
    static const std::unique_ptr<icu::Collator> finder = openCollator(true);
    static const std::unique_ptr<icu::Collator> caseless = openCollator(false);
    return numeric ? finder.get() : caseless.get();
}

const icu::Collator* threadCollator(bool numeric) {
    thread_local const std::unique_ptr<icu::Collator> finder(
        sharedCollator(true) ? sharedCollator(true)->clone() : nullptr);
    thread_local const std::unique_ptr<icu::Collator> caseless(
        sharedCollator(false) ? sharedCollator(false)->clone() : nullptr);
    return numeric ? finder.get() : caseless.get();
}

int compareWith(bool numeric, std::string_view a, std::string_view b) {
    if (const icu::Collator* collator = threadCollator(numeric)) {
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult result = collator->compareUTF8(
            icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
            icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
        if (U_SUCCESS(status))
            return static_cast<int>(result);
    }
    // Without collation data, caseless code point order is the nearest safe answer.
    const int order = foldCase(a).compare(foldCase(b));
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

bool isAsciiText(std::string_view text) {
    unsigned char high = 0;
    for (const char c : text)
        high |= static_cast<unsigned char>(c);
    return high < 0x80;
}

// ASCII letters alone change case the same way in every locale and in case folding; the
// scan's checks lower each path component they compare, so ASCII skips the conversion.
std::string asciiWithCase(std::string_view text, char from, char to) {
    std::string result(text);
    for (char& c : result) {
        if (c >= from && c <= static_cast<char>(from + 25))
            c = static_cast<char>(c - from + to);
    }
    return result;
}

std::string normalizeWith(const icu::Normalizer2* (*instance)(UErrorCode&), std::string_view text) {
    // ASCII is the same in every normalisation form, and most paths are ASCII: the
    // protection checks normalise each path and prefix they compare.
    if (isAsciiText(text))
        return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = instance(status);
    if (U_FAILURE(status))
        return std::string(text);
    const icu::UnicodeString normalized = normalizer->normalize(fromUtf8(text), status);
    if (U_FAILURE(status))
        return std::string(text);
    return toUtf8(normalized);
}

}  // namespace

int finderCompare(std::string_view a, std::string_view b) {
    return compareWith(true, a, b);
}

namespace {

// Appends finderSortKey(text) to `out`.
void appendFinderSortKey(std::string& out, std::string_view text) {
    if (const icu::Collator* collator = threadCollator(true)) {
        // Short names, the usual case, go through buffers on the stack.
        constexpr int32_t kStackUnits = 256;
        UChar units[kStackUnits];
        int32_t unitCount = 0;
        UErrorCode status = U_ZERO_ERROR;
        const bool ascii = std::all_of(text.begin(), text.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (ascii && text.size() < kStackUnits) {
            for (const char c : text)
                units[unitCount++] = static_cast<UChar>(c);
        } else {
            u_strFromUTF8WithSub(units, kStackUnits, &unitCount, text.data(),
                                 static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
        }
        if (U_SUCCESS(status) && unitCount < kStackUnits) {
            uint8_t bytes[kStackUnits * 4 + 16];
            const int32_t length =
                collator->getSortKey(units, unitCount, bytes, static_cast<int32_t>(sizeof bytes));
            if (length > 0 && length <= static_cast<int32_t>(sizeof bytes)) {
                out.append(reinterpret_cast<const char*>(bytes),
                           static_cast<std::size_t>(length) - 1);  // no closing zero
                return;
            }
        }
        const icu::UnicodeString source = fromUtf8(text);
        std::string key(static_cast<std::size_t>(source.length()) * 4 + 16, '\0');
        auto* bytes = reinterpret_cast<uint8_t*>(key.data());
        int32_t length = collator->getSortKey(source, bytes, static_cast<int32_t>(key.size()));
        if (length > static_cast<int32_t>(key.size())) {
            key.resize(static_cast<std::size_t>(length));
            length = collator->getSortKey(source, reinterpret_cast<uint8_t*>(key.data()), length);
        }
        if (length > 0) {
            out.append(key, 0, static_cast<std::size_t>(length) - 1);  // without the closing zero
            return;
        }
    }
    out += foldCase(text);
}

// Chunks big enough that handing one to a thread costs little beside collating it.
constexpr std::size_t kSortKeyChunk = 4096;

}  // namespace

std::string finderSortKey(std::string_view text) {
    std::string key;
    appendFinderSortKey(key, text);
    return key;
}

std::vector<std::string> finderSortKeys(
    std::size_t count, const std::function<std::string_view(std::size_t)>& textAt) {
    std::vector<std::string> keys(count);
    const std::size_t chunks = (count + kSortKeyChunk - 1) / kSortKeyChunk;
    const auto fill = [&](std::size_t chunk) {
        const std::size_t end = std::min(count, (chunk + 1) * kSortKeyChunk);
        for (std::size_t i = chunk * kSortKeyChunk; i < end; ++i)
            keys[i] = finderSortKey(textAt(i));
    };
    if (chunks <= 1) {
        if (chunks == 1)
            fill(0);
        return keys;
    }
    concurrentPerform(chunks, fill);
    return keys;
}

std::vector<std::uint32_t> finderOrder(std::size_t count,
                                       const std::function<std::string_view(std::size_t)>& textAt) {
    // Each chunk's keys lie side by side in one buffer: a few allocations instead of one
    // per name, and about half the memory a first paint waiting on them would fault in.
    struct Chunk {
        std::string bytes;
        std::vector<std::uint32_t> ends;  // where each name's key ends in `bytes`
    };
    std::vector<Chunk> chunks((count + kSortKeyChunk - 1) / kSortKeyChunk);
    const auto key = [&](std::uint32_t i) {
        const Chunk& chunk = chunks[i / kSortKeyChunk];
        const std::size_t at = i % kSortKeyChunk;
        const std::size_t begin = at == 0 ? 0 : chunk.ends[at - 1];
        return std::string_view(chunk.bytes).substr(begin, chunk.ends[at] - begin);
    };
    const auto before = [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); };
    std::vector<std::uint32_t> positions(count);
    // Each chunk is sorted by the thread that made its keys, while they are in its cache.
    const auto sortChunk = [&](std::size_t index) {
        Chunk& chunk = chunks[index];
        const std::size_t first = index * kSortKeyChunk;
        const std::size_t end = std::min(count, first + kSortKeyChunk);
        chunk.ends.reserve(end - first);
        // A key runs about as long as its name: room for twice that is made at once, so
        // the buffer is not copied as it grows; what is not written is never touched.
        std::size_t textBytes = 0;
        for (std::size_t i = first; i < end; ++i)
            textBytes += textAt(i).size();
        chunk.bytes.reserve(2 * textBytes + 16 * (end - first));
        for (std::size_t i = first; i < end; ++i) {
            appendFinderSortKey(chunk.bytes, textAt(i));
            chunk.ends.push_back(static_cast<std::uint32_t>(chunk.bytes.size()));
            positions[i] = static_cast<std::uint32_t>(i);
        }
        std::stable_sort(positions.begin() + static_cast<std::ptrdiff_t>(first),
                         positions.begin() + static_cast<std::ptrdiff_t>(end), before);
    };
    if (chunks.size() == 1)
        sortChunk(0);
    else if (chunks.size() > 1)
        concurrentPerform(chunks.size(), sortChunk);
    // Sorted runs merged two at a time, each pair on a thread of its own; a merge takes the
    // earlier run's element of two equal keys first, so equal names keep their list order.
    std::vector<std::uint32_t> merged(count);
    for (std::size_t width = kSortKeyChunk; width < count; width *= 2) {
        const auto mergePair = [&](std::size_t pair) {
            const auto at = [&](std::size_t i) {
                return static_cast<std::ptrdiff_t>(std::min(count, i));
            };
            const std::size_t first = pair * 2 * width;
            std::merge(positions.begin() + at(first), positions.begin() + at(first + width),
                       positions.begin() + at(first + width),
                       positions.begin() + at(first + 2 * width), merged.begin() + at(first),
                       before);
        };
        concurrentPerform((count + 2 * width - 1) / (2 * width), mergePair);
        positions.swap(merged);
    }
    return positions;
}

int caseInsensitiveCompare(std::string_view a, std::string_view b) {
    return compareWith(false, a, b);
}

bool caseInsensitiveContains(std::string_view text, std::string_view part) {
    if (part.empty())
        return true;
    return normalizeNFC(foldCase(text)).find(normalizeNFC(foldCase(part))) != std::string::npos;
}

std::string normalizeNFC(std::string_view text) {
    return normalizeWith(&icu::Normalizer2::getNFCInstance, text);
}

std::string normalizeNFD(std::string_view text) {
    return normalizeWith(&icu::Normalizer2::getNFDInstance, text);
}

std::string foldCase(std::string_view text) {
    if (isAsciiText(text))
        return asciiWithCase(text, 'A', 'a');
    return toUtf8(fromUtf8(text).foldCase(U_FOLD_CASE_DEFAULT));
}

std::string lowercased(std::string_view text) {
    if (isAsciiText(text))
        return asciiWithCase(text, 'A', 'a');
    return toUtf8(fromUtf8(text).toLower(icu::Locale::getRoot()));
}

std::string uppercased(std::string_view text) {
    if (isAsciiText(text))
        return asciiWithCase(text, 'a', 'A');
    return toUtf8(fromUtf8(text).toUpper(icu::Locale::getRoot()));
}

std::string trimmingWhitespace(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());

    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !u_isUWhiteSpace(c))
            break;
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c))
            break;
        end = previous;
    }
    return std::string(
        text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
}

std::vector<std::string> splitNonEmpty(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start)
            pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

std::size_t characterCount(std::string_view text) {
    if (text.empty())
        return 0;
    const icu::UnicodeString unicode = fromUtf8(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !characters)
        return static_cast<std::size_t>(unicode.countChar32());
    characters->setText(unicode);
    std::size_t count = 0;
    for (int32_t end = characters->next(); end != icu::BreakIterator::DONE;
         end = characters->next()) {
        ++count;
    }
    return count;
}

}  // namespace brivane::platform
