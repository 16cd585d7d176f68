// One installed add-on that lives outside application bundles (a preference pane, an
// audio plug-in, a Spotlight importer, an internet plug-in), as the applications
// manager lists it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/clock.h"
#include "platform/core/file_url.h"

namespace brivane {

enum class ExtensionKind : std::uint8_t {
    prefPane,
    audioUnit,
    spotlightImporter,
    internetPlugin,
    other
};

std::string_view rawValue(ExtensionKind kind);
std::optional<ExtensionKind> extensionKindFromRawValue(std::string_view raw);

struct ExtensionItem {
    platform::FileURL id;
    platform::FileURL url;
    std::string displayName;
    std::optional<std::string> bundleID;
    ExtensionKind kind = ExtensionKind::other;
    std::int64_t size = 0;
    std::optional<platform::WallTime> lastModified;
    bool isSystemLocation = false;

    bool operator==(const ExtensionItem&) const = default;
};

}  // namespace brivane

// By `id`, the item's identity in lists.
template <>
struct std::hash<brivane::ExtensionItem> {
    std::size_t operator()(const brivane::ExtensionItem& item) const noexcept {
        return std::hash<brivane::platform::FileURL>{}(item.id);
    }
};
