/*
 * Keeps one process-wide argument list behind a mutex. Setting replaces the whole list; reading
 * returns a copy, and the first read with nothing set fills the list from the kernel's record.
 */
#include "platform/core/process_arguments.h"

#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>

namespace brivane::platform {

namespace {

struct Arguments {
    std::mutex mutex;
    std::optional<std::vector<std::string>> values;
};

Arguments& arguments() {
    static Arguments a;
    return a;
}

std::vector<std::string> readProcCmdline() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> result;
    std::string current;
    // Each NUL ends one argument, so "a\0\0b\0" gives "a", "" and "b": empty arguments keep their
    // place.
    for (char c : raw) {
        if (c == '\0') {
            result.push_back(std::move(current));
            // A moved-from string has no specified content, so it is emptied before reuse.
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        result.push_back(std::move(current));
    return result;
}

}  // namespace

void setProcessArguments(int argc, const char* const* argv) {
    std::vector<std::string> values;
    for (int i = 0; i < argc; ++i)
        values.emplace_back(argv[i] != nullptr ? argv[i] : "");
    setProcessArguments(std::move(values));
}

void setProcessArguments(std::vector<std::string> values) {
    auto& a = arguments();
    std::lock_guard lock(a.mutex);
    a.values = std::move(values);
}

std::vector<std::string> processArguments() {
    auto& a = arguments();
    std::lock_guard lock(a.mutex);
    // Tests for a list, not for content: an empty list counts as set and is not read again.
    if (!a.values)
        a.values = readProcCmdline();
    return *a.values;
}

}  // namespace brivane::platform
