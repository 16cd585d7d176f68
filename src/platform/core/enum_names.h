// Text forms of an enumeration kept as one table of names in case order, so the name of
// a case and the case of a name are read from the same list and cannot drift apart.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace brivane::platform {

// The name of `value`: the table entry at the case's position.
template <typename Enum, std::size_t N>
constexpr std::string_view enumName(const std::array<std::string_view, N>& names, Enum value) {
    return names[static_cast<std::size_t>(value)];
}

// The case whose name is `name` exactly; an unknown name gives no case.
template <typename Enum, std::size_t N>
constexpr std::optional<Enum> enumFromName(const std::array<std::string_view, N>& names,
                                           std::string_view name) {
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == name)
            return static_cast<Enum>(i);
    }
    return std::nullopt;
}

// The same over a table of (case, name) pairs, for names not kept in case order: no
// name for a case the table lacks, no case for an unknown name.
template <typename Enum, std::size_t N>
constexpr std::optional<std::string_view> enumName(
    const std::array<std::pair<Enum, std::string_view>, N>& names, Enum value) {
    for (const auto& [entry, name] : names) {
        if (entry == value)
            return name;
    }
    return std::nullopt;
}

template <typename Enum, std::size_t N>
constexpr std::optional<Enum> enumFromName(
    const std::array<std::pair<Enum, std::string_view>, N>& names, std::string_view name) {
    for (const auto& [entry, entryName] : names) {
        if (entryName == name)
            return entry;
    }
    return std::nullopt;
}

}  // namespace brivane::platform
