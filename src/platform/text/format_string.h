// Apple-style format strings, as localized texts use them: "%@", "%d", "%i", "%u",
// with the length modifiers "l", "ll", "q", "z" and "h" (ignored: every integer is
// 64-bit here), "%f" and "%.2f" (also e and g), "%x", "%%", flags and widths, and
// positions ("%2$@ %1$@"). Numbers are written in the POSIX form whatever the process
// locale ("1.5", no grouping).
//
// Nothing here can crash on a bad pair of format and arguments: a conversion whose
// argument is missing, or a number conversion given a text, writes nothing; a number
// given to "%@" is written in decimal; a conversion this formatter does not know is
// copied as it stands.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace brivane::platform {

class FormatArg {
  public:
    using Value = std::variant<std::string, std::int64_t, std::uint64_t, double>;

    FormatArg(std::string text) : value_(std::move(text)) {}
    FormatArg(std::string_view text) : value_(std::string(text)) {}
    FormatArg(const char* text) : value_(std::string(text != nullptr ? text : "(null)")) {}
    template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                                               std::is_signed_v<T>,
                                           int> = 0>
    FormatArg(T number) : value_(static_cast<std::int64_t>(number)) {}
    template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                                               std::is_unsigned_v<T>,
                                           int> = 0>
    FormatArg(T number) : value_(static_cast<std::uint64_t>(number)) {}
    FormatArg(double number) : value_(number) {}
    FormatArg(float number) : value_(static_cast<double>(number)) {}

    const Value& value() const { return value_; }

  private:
    Value value_;
};

std::string formatStringWith(std::string_view format, const std::vector<FormatArg>& args);

template <typename... Args>
std::string formatString(std::string_view format, const Args&... args) {
    return formatStringWith(format, std::vector<FormatArg>{FormatArg(args)...});
}

}  // namespace brivane::platform
