/*
 * Translates extension kinds to raw texts and back through one table, which must keep the order of
 * the enum's cases because position alone ties a text to its kind.
 */
#include "applications/model/extension_item.h"

#include <array>

#include "platform/core/enum_names.h"

namespace brivane {

namespace {

constexpr std::array<std::string_view, 5> kExtensionKindNames = {
    "prefPane", "audioUnit", "spotlightImporter", "internetPlugin", "other"};

}  // namespace

std::string_view rawValue(ExtensionKind kind) {
    return platform::enumName(kExtensionKindNames, kind);
}

std::optional<ExtensionKind> extensionKindFromRawValue(std::string_view raw) {
    return platform::enumFromName<ExtensionKind>(kExtensionKindNames, raw);
}

}  // namespace brivane
