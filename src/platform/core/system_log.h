// The unified system log: one handle per subsystem and category, each message written
// as one line on standard error. A test reads the messages through
// ScopedSystemLogCapture instead.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brivane::platform {

enum class LogLevel { debug, info, notice, error, fault };

std::string_view logLevelName(LogLevel level);

struct SystemLogEntry {
    std::string subsystem;
    std::string category;
    LogLevel level = LogLevel::notice;
    std::string message;
    bool operator==(const SystemLogEntry&) const = default;
};

class SystemLog {
  public:
    SystemLog(std::string subsystem, std::string category);

    const std::string& subsystem() const { return subsystem_; }
    const std::string& category() const { return category_; }

    // Thread-safe. Line breaks inside the message are written as "\n" so a message
    // stays one line.
    void log(LogLevel level, std::string_view message) const;
    void fault(std::string_view message) const { log(LogLevel::fault, message); }
    void error(std::string_view message) const { log(LogLevel::error, message); }

  private:
    std::string subsystem_;
    std::string category_;
};

// The line written for an entry: "<subsystem>:<category> <level>: <message>".
std::string systemLogLine(const SystemLogEntry& entry);

// Collects every message logged, from any thread, while it lives, and keeps them off
// standard error. Captures nest: the innermost one receives the messages.
class ScopedSystemLogCapture {
  public:
    ScopedSystemLogCapture();
    ~ScopedSystemLogCapture();
    ScopedSystemLogCapture(const ScopedSystemLogCapture&) = delete;
    ScopedSystemLogCapture& operator=(const ScopedSystemLogCapture&) = delete;

    std::vector<SystemLogEntry> entries() const;

    struct State;

  private:
    std::shared_ptr<State> state_;
    std::shared_ptr<State> previous_;
};

}  // namespace brivane::platform
