#include "applications/model/extension_item.h"

#include <array>

#include "platform/core/enum_names.h"

namespace brivane {

namespace {

constexpr std::array<std::string_view, 5> kKindNames = {
    "prefPane", "audioUnit", "spotlightImporter", "internetPlugin", "other"};

}  // namespace

std::string_view rawValue(ExtensionKind kind) {
    return platform::enumName(kKindNames, kind);
}

std::optional<ExtensionKind> extensionKindFromRawValue(std::string_view raw) {
    return platform::enumFromName<ExtensionKind>(kKindNames, raw);
}

}  // namespace brivane
