// Whether a performance task can run now; every case but `available` says why not.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace brivane {

// Pairs a case with its explanation. The constructor is private, so values come from the
// factories, which keep one rule: `available` carries an empty text, while the other cases keep
// the text they were given, even an empty one.
class PerformanceTaskAvailability {
  public:
    // The JSON converters match these cases by position with their name table, kAvailabilityCases,
    // so a new or moved case needs the same change there.
    enum class Case : std::uint8_t {
        available,
        unavailable,
        alreadyOptimized,
        scanTimedOut,
        blocked,
    };

    static PerformanceTaskAvailability available() { return {Case::available, {}}; }
    static PerformanceTaskAvailability unavailable(std::string why) {
        return {Case::unavailable, std::move(why)};
    }
    static PerformanceTaskAvailability alreadyOptimized(std::string why) {
        return {Case::alreadyOptimized, std::move(why)};
    }
    static PerformanceTaskAvailability scanTimedOut(std::string why) {
        return {Case::scanTimedOut, std::move(why)};
    }
    static PerformanceTaskAvailability blocked(std::string why) {
        return {Case::blocked, std::move(why)};
    }
    // Any case by its tag; the text is dropped for `available`.
    static PerformanceTaskAvailability make(Case kind, std::string why) {
        // Equality compares the text too, so a leftover text would make this value differ from
        // available().
        return {kind, kind == Case::available ? std::string() : std::move(why)};
    }

    Case kind() const { return kind_; }
    bool isAvailable() const { return kind_ == Case::available; }
    std::optional<std::string> message() const {
        // No value means available; an empty string still means a case that cannot run.
        if (kind_ == Case::available)
            return std::nullopt;
        return text_;
    }

    bool operator==(const PerformanceTaskAvailability&) const = default;

  private:
    PerformanceTaskAvailability(Case kind, std::string text)
        : kind_(kind), text_(std::move(text)) {}

    Case kind_;
    std::string text_;
};

}  // namespace brivane
