// Running a system tool through the process runner and reading what it wrote: the one
// request form the probes use, the checks a capture passes before it is parsed, and the
// line and number forms the tools' listings share.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process/process_runner.h"
#include "platform/text/text.h"

namespace brivane::tool_output {

// The one stream of a tool that is read; the other goes to /dev/null.
enum class CapturedStream { standardOutput, standardError };

// Runs `executable` with the fixed environment of a privileged process, stopped at
// `timeout` and killed `terminationGrace` later. The captured stream is drained while the
// tool runs, so a long output cannot stall it on a full pipe.
platform::ProcessRequest request(std::string executable, std::vector<std::string> arguments,
                                 std::chrono::milliseconds timeout,
                                 std::chrono::milliseconds terminationGrace, CapturedStream stream);

// The captured stream as text; none when it was cut at the capture limit (it could end in
// the middle of a record) or is not UTF-8.
std::optional<std::string_view> text(const platform::ProcessResult& result, CapturedStream stream);

// Calls `visit` with each line of `text` that is not empty once white space is trimmed
// from both ends, trimmed.
template <class Visit>
void forEachTrimmedLine(std::string_view text, Visit visit) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string line = platform::trimmingWhitespace(text.substr(start, end - start));
        start = end + 1;
        if (!line.empty())
            visit(std::string_view(line));
    }
}

// A decimal integer with an optional sign and nothing else.
std::optional<std::int64_t> parseSignedInteger(std::string_view text);

}  // namespace brivane::tool_output
