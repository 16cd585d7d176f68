// Trace lines: "event key=value ..." built at each step for diagnostics. The sink is
// process-wide and empty by default, so the application writes them nowhere; a test
// reads them through ScopedTraceCapture.
#pragma once

#include <concepts>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brivane::platform {

template <typename T>
concept TraceInteger = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char>;

// Builds one line. Booleans are "true"/"false", integers plain, durations "%.3fs".
// Text values are written as given, without quotes or escapes: a value with spaces
// simply reads on to the next key. The lines are for people and never parsed back.
class TraceLine {
  public:
    explicit TraceLine(std::string_view event);

    TraceLine& add(std::string_view key, std::string_view value);
    TraceLine& add(std::string_view key, const std::string& value) {
        return add(key, std::string_view(value));
    }
    // Without this a string literal would convert to bool.
    TraceLine& add(std::string_view key, const char* value) {
        return add(key, std::string_view(value ? value : ""));
    }
    TraceLine& add(std::string_view key, bool value);
    template <TraceInteger T>
    TraceLine& add(std::string_view key, T value) {
        return addText(key, std::to_string(value));
    }
    // A character or a floating value would otherwise become a bool; a duration says
    // its unit through addDuration.
    TraceLine& add(std::string_view key, char value) = delete;
    template <std::floating_point T>
    TraceLine& add(std::string_view key, T value) = delete;

    TraceLine& addDuration(std::string_view key, double seconds);

    const std::string& text() const { return text_; }

  private:
    TraceLine& addText(std::string_view key, std::string_view value);
    std::string text_;
};

void emitTrace(const TraceLine& line);
void emitTrace(std::string line);

// Collects every line emitted, from any thread, while it lives. Captures nest: the
// innermost one receives the lines, and the one before it is restored afterwards.
class ScopedTraceCapture {
  public:
    ScopedTraceCapture();
    ~ScopedTraceCapture();
    ScopedTraceCapture(const ScopedTraceCapture&) = delete;
    ScopedTraceCapture& operator=(const ScopedTraceCapture&) = delete;

    std::vector<std::string> lines() const;

    struct State;  // shared with the process-wide sink

  private:
    std::shared_ptr<State> state_;
    std::shared_ptr<State> previous_;
};

}  // namespace brivane::platform
