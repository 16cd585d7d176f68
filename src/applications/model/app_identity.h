// The identity of one installed copy of an application: its bundle identifier and the
// path of its bundle, so two copies in different folders stay apart.
#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace brivane {

struct AppIdentity {
    std::string bundleID;
    std::string urlPath;

    // "bundleID|urlPath".
    std::string description() const;

    bool operator==(const AppIdentity&) const = default;
    // By bundle identifier, then by path, both as text.
    std::strong_ordering operator<=>(const AppIdentity&) const = default;
};

// The encoded form: {"bundleID": ..., "urlPath": ...}. Decoding needs both members as
// texts and throws platform::JsonError naming what is wrong.
std::string encodeAppIdentity(const AppIdentity& identity);
AppIdentity decodeAppIdentity(std::string_view json);

}  // namespace brivane

template <>
struct std::hash<brivane::AppIdentity> {
    std::size_t operator()(const brivane::AppIdentity& identity) const noexcept;
};
