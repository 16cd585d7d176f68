/*
 * Prepares a tool run that captures one stream, hands that stream back only if it is complete and
 * valid UTF-8, and parses numbers from text, reporting unusable input as an empty optional rather
 * than an exception.
 */
#include "performance/scan/tool_output.h"

#include <charconv>
#include <utility>

#include "platform/text/utf8.h"

namespace brivane::tool_output {

platform::ProcessRequest request(std::string executable, std::vector<std::string> arguments,
                                 std::chrono::milliseconds timeout,
                                 std::chrono::milliseconds terminationGrace,
                                 CapturedStream stream) {
    platform::ProcessRequest request;
    request.executable = std::move(executable);
    request.arguments = std::move(arguments);
    request.environment = platform::minimalEnvironment();
    request.timeout = timeout;
    request.terminationGrace = terminationGrace;
    request.captureStandardOutput = stream == CapturedStream::standardOutput;
    request.captureStandardError = stream == CapturedStream::standardError;
    return request;
}

// Pass the same stream that was given to request(), since the other one was not captured.
std::optional<std::string_view> text(const platform::ProcessResult& result, CapturedStream stream) {
    const bool output = stream == CapturedStream::standardOutput;
    const std::string& bytes = output ? result.standardOutput : result.standardError;
    const bool truncated = output ? result.standardOutputTruncated : result.standardErrorTruncated;
    if (truncated || !platform::isValidUtf8(bytes))
        return std::nullopt;
    // The view points into `result`, which must outlive it and stay unchanged.
    return std::string_view(bytes);
}

std::optional<std::int64_t> parseSignedInteger(std::string_view text) {
    // from_chars reads a "-" itself but no "+", and a second sign is no integer.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-'))
            return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Parsing must consume the whole text: "+12" gives 12 and "-12" gives -12, while "12 " fails
    // because reading stops at the space. A value outside 64 bits sets the error.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

}  // namespace brivane::tool_output
