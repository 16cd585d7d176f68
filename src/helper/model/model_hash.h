// Hash combining for the performance model's value types, so each std::hash
// specialisation reads as the list of fields it covers.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace brivane::model_hash {

// Mixes one value into the running seed. Shifted copies of the old seed take part, so the order of
// the calls affects the result.
inline void combine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// Declared together first so that each overload sees the others when nested.
template <typename T>
std::size_t of(const T& value);
template <typename T>
std::size_t of(const std::optional<T>& value);
template <typename T>
std::size_t of(const std::vector<T>& values);
template <typename K, typename V, typename C>
std::size_t of(const std::map<K, V, C>& values);
template <typename Clock, typename Duration>
std::size_t of(const std::chrono::time_point<Clock, Duration>& time);

// The general case, for types with a std::hash. The optional, vector, map and time_point overloads
// are more specialised and win over it.
template <typename T>
std::size_t of(const T& value) {
    return std::hash<T>{}(value);
}

template <typename T>
std::size_t of(const std::optional<T>& value) {
    // The constant keeps a present value whose hash is 0 apart from an empty optional, which
    // hashes to 0.
    return value ? of(*value) ^ 0x51ed270b27a8d8c3ULL : 0;
}

template <typename T>
std::size_t of(const std::vector<T>& values) {
    // Starting from the size makes the length count as well as the elements.
    std::size_t seed = values.size();
    for (const T& value : values)
        combine(seed, of(value));
    return seed;
}

template <typename K, typename V, typename C>
std::size_t of(const std::map<K, V, C>& values) {
    std::size_t seed = values.size();
    // A map iterates in key order, so equal maps give the same hash however they were filled.
    for (const auto& [key, value] : values) {
        combine(seed, of(key));
        combine(seed, of(value));
    }
    return seed;
}

template <typename Clock, typename Duration>
std::size_t of(const std::chrono::time_point<Clock, Duration>& time) {
    return std::hash<typename Duration::rep>{}(time.time_since_epoch().count());
}

// Folds the fields from left to right, so listing them in another order generally changes the
// hash; with no fields the result is 0.
template <typename... T>
std::size_t values(const T&... fields) {
    std::size_t seed = 0;
    (combine(seed, of(fields)), ...);
    return seed;
}

}  // namespace brivane::model_hash
