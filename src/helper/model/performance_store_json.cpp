/*
 * Turns audit records and backup manifests into JSON text, and reads manifests back. Writing runs
 * from a record through json() to text(); reading goes through reader(), which reports shape
 * errors as one exception, and then through the number and date helpers. Optional numbers are
 * first widened by unsigned64 and then cut to the field's width, so an oversized number wraps
 * instead of failing. The hashes of both record types sit at the end.
 */
#include "helper/model/performance_store_json.h"

#include <cmath>

#include "helper/model/model_hash.h"
#include "helper/model/performance_wire_json.h"

namespace brivane {

namespace {

using platform::Json;

// Gives an explicit null for an absent value, so the key still appears in the file.
template <typename T>
Json nullable(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// Times need their own version because they are stored as text, not as a value Json takes
// directly.
Json nullableDate(const std::optional<platform::WallTime>& value) {
    return value ? Json(platform::formatISO8601(*value)) : Json(nullptr);
}

// Unsigned 64 bits the way the platform's number type hands them out: negative
// integers wrap, fractions are cut toward zero.
std::optional<std::uint64_t> unsigned64(const Json* value) {
    if (value == nullptr || !value->is_number())
        return std::nullopt;
    // nlohmann's is_number_integer also accepts unsigned values, so this test comes first and
    // leaves the signed ones to the next branch, where -1 becomes 18446744073709551615.
    if (value->is_number_unsigned())
        return value->get<std::uint64_t>();
    if (value->is_number_integer())
        return static_cast<std::uint64_t>(value->get<std::int64_t>());
    const double d = value->get<double>();
    // Casting a double that the target type cannot hold is undefined behaviour, so NaN, infinities
    // and values from 2^64 up stop here. The lower bound is that of the signed cast below and
    // shuts out -2^63 itself.
    if (!std::isfinite(d) || d >= 18446744073709551616.0 || d <= -9223372036854775808.0)
        return std::nullopt;
    // A negative double must pass through the signed type, since a direct cast to unsigned is
    // undefined from -1 down. -1.5 is cut to -1 and then wraps to 2^64 - 1, while -0.5 gives 0.
    if (d < 0)
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(d));
    return static_cast<std::uint64_t>(d);
}

// Every shape error of a store file is the one invalidManifest.
class StoreErrors final : public platform::JsonReadErrors {
  public:
    // The details of the failure are dropped, so callers cannot tell which member was wrong.
    [[noreturn]] void fail(const platform::JsonReadFailure&) const override {
        throw PerformanceStoreJSONError::invalidManifest();
    }
};

}  // namespace

std::string PerformanceStoreJSON::text(const Json& object) {
    return platform::jsonText(object, platform::JsonStyle::pretty, platform::JsonSlashes::escaped);
}

Json PerformanceStoreJSON::json(const PerformanceAuditRecord& record) {
    // Starting from an explicit object makes empty metadata come out as {} and not as null.
    Json metadata = Json::object();
    for (const auto& [key, value] : record.metadata)
        metadata[key] = value;
    // nlohmann builds an object from this list because each entry is a pair that starts with a
    // string. One entry of another shape would turn the whole result into an array.
    return Json{
        {"id", record.id},
        {"timestamp", platform::formatISO8601(record.timestamp)},
        {"appVersion", record.appVersion},
        {"mode", record.mode},
        {"taskID", record.taskID},
        {"taskTitle", record.taskTitle},
        {"action", record.action},
        {"targetPath", record.targetPath},
        {"commandPath", nullable(record.commandPath)},
        {"arguments", record.arguments},
        {"outcome", record.outcome},
        {"message", record.message},
        {"metadata", std::move(metadata)},
        {"backupID", nullable(record.backupID)},
        {"helperMetadata", record.helperMetadata
                               ? performance_wire_json::toJson(*record.helperMetadata)
                               : Json(nullptr)},
    };
}

// The keys must stay the same as those manifest() reads. A renamed required key makes reading
// fail, while a renamed optional one silently reads as absent.
Json PerformanceStoreJSON::json(const DisabledLaunchItemBackupManifest& manifest) {
    return Json{
        {"id", manifest.id},
        {"createdAt", platform::formatISO8601(manifest.createdAt)},
        {"originalPath", manifest.originalPath},
        {"backupPath", manifest.backupPath},
        {"label", nullable(manifest.label)},
        {"launchdDomain", manifest.launchdDomain},
        {"ownerUserID", nullable(manifest.ownerUserID)},
        {"groupID", nullable(manifest.groupID)},
        {"permissions", nullable(manifest.permissions)},
        {"modificationDate", nullableDate(manifest.modificationDate)},
        {"fileSize", nullable(manifest.fileSize)},
        {"sha256", nullable(manifest.sha256)},
    };
}

std::string PerformanceStoreJSON::data(const PerformanceAuditRecord& record) {
    return text(json(record));
}

std::string PerformanceStoreJSON::data(const DisabledLaunchItemBackupManifest& manifest) {
    return text(json(manifest));
}

DisabledLaunchItemBackupManifest PerformanceStoreJSON::manifest(const Json& object) {
    const platform::JsonObjectReader source = reader(object);
    const auto id = platform::Uuid::parse(source.string("id"));
    const auto createdAt = date(source.string("createdAt"));
    // Text that is present but does not parse as a UUID or a time is reported just like a missing
    // member.
    if (!id || !createdAt)
        throw PerformanceStoreJSONError::invalidManifest();

    DisabledLaunchItemBackupManifest manifest{
        .id = *id,
        .createdAt = *createdAt,
        .originalPath = source.string("originalPath"),
        .backupPath = source.string("backupPath"),
        .label = source.optionalString("label"),
        .launchdDomain = source.string("launchdDomain"),
        .ownerUserID = uint32(source.optionalMember("ownerUserID")),
        .groupID = uint32(source.optionalMember("groupID")),
        .permissions = uint16(source.optionalMember("permissions")),
        .modificationDate = std::nullopt,
        .fileSize = uint64(source.optionalMember("fileSize")),
        .sha256 = source.optionalString("sha256"),
    };
    // Unlike createdAt, an unparsable modification date does not reject the manifest; the field
    // just stays empty.
    if (const auto text = source.optionalString("modificationDate"))
        manifest.modificationDate = date(*text);
    return manifest;
}

// The cast keeps the value modulo 2^32: 4294967297 gives 1, and -2 gives 4294967294.
std::optional<std::uint32_t> PerformanceStoreJSON::uint32(const Json* value) {
    const auto n = unsigned64(value);
    return n ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*n)) : std::nullopt;
}

// Keeps the low 16 bits, so 65956 (65536 + 420) gives 420.
std::optional<std::uint16_t> PerformanceStoreJSON::uint16(const Json* value) {
    const auto n = unsigned64(value);
    return n ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(*n)) : std::nullopt;
}

std::optional<std::uint64_t> PerformanceStoreJSON::uint64(const Json* value) {
    return unsigned64(value);
}

std::optional<platform::WallTime> PerformanceStoreJSON::date(std::string_view text) {
    // The platform reader takes the time with or without fractional seconds.
    return platform::parseISO8601(text);
}

platform::JsonObjectReader PerformanceStoreJSON::reader(const Json& object) {
    // Static, so that the error handler outlives the reader returned here.
    static const StoreErrors errors;
    return platform::JsonObjectReader(object, errors, {},
                                      platform::JsonObjectReader::Optionals::mistypedAbsent);
}

const Json* PerformanceStoreJSON::member(const Json& object, std::string_view key) {
    return reader(object).optionalMember(key);
}

}  // namespace brivane

namespace mh = brivane::model_hash;

// Equal records must hash alike, so a field that equality ignores must not be listed here. As the
// operator is noexcept, an exception while hashing would end the program.
std::size_t std::hash<brivane::PerformanceAuditRecord>::operator()(
    const brivane::PerformanceAuditRecord& r) const noexcept {
    return mh::values(r.id, r.timestamp, r.appVersion, r.mode, r.taskID, r.taskTitle, r.action,
                      r.targetPath, r.commandPath, r.arguments, r.outcome, r.message, r.metadata,
                      r.backupID, r.helperMetadata);
}

// Follows the same rule as the audit record's hash: list a field here only if equality compares it
// too.
std::size_t std::hash<brivane::DisabledLaunchItemBackupManifest>::operator()(
    const brivane::DisabledLaunchItemBackupManifest& m) const noexcept {
    return mh::values(m.id, m.createdAt, m.originalPath, m.backupPath, m.label, m.launchdDomain,
                      m.ownerUserID, m.groupID, m.permissions, m.modificationDate, m.fileSize,
                      m.sha256);
}
