// The hand-written converters between store records and JSON, and the conventions all
// store files share: pretty printed with sorted keys, times as ISO-8601 UTC with
// milliseconds, upper-case UUIDs, null for absent optionals; readers take a time
// without fraction, either UUID case, and treat a mistyped optional as absent.
// Includes nlohmann/json: include from .cpp files only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "helper/model/disabled_launch_item_backup_manifest.h"
#include "helper/model/performance_audit_record.h"
#include "helper/model/performance_store_json_error.h"
#include "platform/core/clock.h"
#include "platform/text/json_object_reader.h"

namespace brivane {

struct PerformanceStoreJSON {
    // One pretty-printed object with sorted keys. Throw brivane::Error (JsonError) when
    // a text is not valid UTF-8; nothing is written then.
    static std::string data(const PerformanceAuditRecord& record);
    static std::string data(const DisabledLaunchItemBackupManifest& manifest);

    // Throws PerformanceStoreJSONError::invalidManifest when a required member is
    // missing, mistyped or unparsable; a non-object counts as an empty object.
    static DisabledLaunchItemBackupManifest manifest(const platform::Json& object);

    // A JSON number taken as unsigned 64 bits and cut to its low 32; anything else, or
    // nullptr, gives no value.
    static std::optional<std::uint32_t> uint32(const platform::Json* value);

    // The shared conventions, for the other store converters.
    static std::string text(const platform::Json& object);
    static platform::Json json(const PerformanceAuditRecord& record);
    static platform::Json json(const DisabledLaunchItemBackupManifest& manifest);
    static std::optional<std::uint16_t> uint16(const platform::Json* value);
    static std::optional<std::uint64_t> uint64(const platform::Json* value);
    // With fractional seconds, else without; no value for anything else.
    static std::optional<platform::WallTime> date(std::string_view text);
    // The reader of a store object: a required member missing, null or mistyped is
    // invalidManifest, a mistyped optional reads as absent, a non-object as {}.
    static platform::JsonObjectReader reader(const platform::Json& object);
    // The member of `object` (reader(object).optionalMember): nullptr when it is
    // missing or null.
    static const platform::Json* member(const platform::Json& object, std::string_view key);
};

}  // namespace brivane
