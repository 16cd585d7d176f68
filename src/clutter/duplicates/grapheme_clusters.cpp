/*
 * Splits UTF-8 text into the characters a reader sees, with a byte loop for plain ASCII and ICU's
 * root-locale break iterator for the rest. If ICU gives no iterator, the text falls back to one
 * cluster per code point. Counting builds the whole list and takes its size.
 */
#include "clutter/duplicates/grapheme_clusters.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

namespace brivane {

namespace {

// One break iterator per thread: making one is costly, and one is not thread-safe.
icu::BreakIterator* characterIterator() {
    // A failed creation is kept as null for the thread's life, so that thread stays on the code
    // point path.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return iterator.get();
}

bool isAscii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> graphemeClusters(std::string_view text) {
    std::vector<std::string> clusters;
    // ASCII has one cluster per byte except CR LF, which stays one.
    if (isAscii(text)) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                clusters.emplace_back("\r\n");
                ++i;
            } else {
                clusters.emplace_back(1, text[i]);
            }
        }
        return clusters;
    }
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::BreakIterator* iterator = characterIterator();
    if (iterator == nullptr) {
        // moveIndex32 steps over a surrogate pair as one, so an emoji is not cut in half, but an
        // "e" followed by a combining accent becomes two clusters here.
        for (int32_t i = 0; i < unicode.length();) {
            const int32_t next = unicode.moveIndex32(i, 1);
            std::string cluster;
            unicode.tempSubStringBetween(i, next).toUTF8String(cluster);
            clusters.push_back(std::move(cluster));
            i = next;
        }
        return clusters;
    }
    // The iterator is kept between calls, so each call sets its own text before moving it.
    iterator->setText(unicode);
    int32_t start = iterator->first();
    for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE;
         start = end, end = iterator->next()) {
        std::string cluster;
        unicode.tempSubStringBetween(start, end).toUTF8String(cluster);
        clusters.push_back(std::move(cluster));
    }
    return clusters;
}

std::size_t graphemeCount(std::string_view text) {
    return graphemeClusters(text).size();
}

}  // namespace brivane
