// Hash combining for the update records that are hashed over all their fields: each
// optional contributes a presence marker and then its value.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>

namespace brivane::detail {

inline void hashCombine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

template <typename T>
void hashField(std::size_t& seed, const T& value) {
    hashCombine(seed, std::hash<T>{}(value));
}

template <typename Clock, typename Duration>
void hashField(std::size_t& seed, const std::chrono::time_point<Clock, Duration>& value) {
    hashCombine(seed,
                std::hash<long long>{}(static_cast<long long>(value.time_since_epoch().count())));
}

template <typename T>
void hashField(std::size_t& seed, const std::optional<T>& value) {
    hashCombine(seed, value.has_value() ? 1 : 0);
    if (value)
        hashField(seed, *value);
}

template <typename... Fields>
std::size_t hashFields(const Fields&... fields) {
    std::size_t seed = 0;
    (hashField(seed, fields), ...);
    return seed;
}

}  // namespace brivane::detail
