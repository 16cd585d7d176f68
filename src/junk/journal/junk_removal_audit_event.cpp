/*
 * Converts journal events to compact JSON text and back, and condenses a finished removal into a
 * summary event. makeAuditEventHeader fills the identity and time fields; makeRunSummaryEvent
 * starts from it and adds the payload that makeRunSummaryPayload computed from a report. Encoding
 * is lenient: invalid text is repaired and absent optional values are left out. Decoding is
 * strict: a missing required value or one of the wrong type gives no event at all. Both directions
 * spell out the same keys, so a key has to be changed in both places, and lines already written
 * keep the old one.
 */
#include "junk/journal/junk_removal_audit_event.h"

#include <array>
#include <chrono>
#include <map>
#include <stdexcept>

#include "platform/core/clock.h"
#include "platform/core/enum_names.h"
#include "platform/text/iso8601.h"
#include "platform/text/json.h"
#include "platform/text/json_object_reader.h"
#include "platform/text/utf8.h"

namespace brivane {

namespace {

using platform::Json;
using platform::JsonObjectReader;

// Used for both directions, so a renamed tier also stops earlier lines with the old name from
// mapping back to it.
constexpr std::array<std::string_view, 3> kTierNames = {"critical", "standard", "batched"};

// "×" between a name and its count.
constexpr std::string_view kTimesSign = "\u00D7";

// A negative count becomes 0, since converting it to unsigned would turn it into a huge number.
std::uint64_t uptimeNanoseconds() {
    const auto sinceStart = platform::monotonicNow().time_since_epoch();
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(sinceStart);
    return nanoseconds.count() > 0 ? static_cast<std::uint64_t>(nanoseconds.count()) : 0;
}

// Texts that came from names on disk may hold bytes that are not UTF-8; the line must
// still be written, so such bytes become U+FFFD.
std::string validUtf8(std::string_view text) {
    // Valid text is returned unchanged; only damaged text goes through the character loop below.
    if (platform::isValidUtf8(text))
        return std::string(text);
    std::string repaired;
    for (std::size_t offset = 0; offset < text.size();) {
        const std::size_t length = platform::utf8CharacterLength(text, offset);
        // Length 0 marks a byte where no valid character starts. Just that one byte is replaced
        // and the scan goes on at the next, so every bad byte gets its own mark: 'a', 0xFF, 0xFE,
        // 'b' becomes 'a', two U+FFFD, 'b'. Each mark takes three bytes, so the repaired text can
        // be longer than the input.
        if (length == 0) {
            repaired += "\uFFFD";
            ++offset;
        } else {
            repaired.append(text.substr(offset, length));
            offset += length;
        }
    }
    return repaired;
}

// None stays none, so putOptional leaves the key out. Because this overload exists, a plain
// std::string argument would be ambiguous, as it converts to a string_view and to an optional
// alike; callers therefore write std::string_view(...) explicitly.
std::optional<std::string> validUtf8(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    return validUtf8(std::string_view(*text));
}

// An absent value leaves no key behind, not even a null; the decoder reads a missing key as none.
template <typename T>
void putOptional(Json& object, const char* key, const std::optional<T>& value) {
    if (value)
        object[key] = *value;
}

// The keys written unconditionally are those decodePayload requires, and the putOptional ones are
// those it lets be absent. Making a required key optional here alone would produce lines that
// cannot be decoded.
Json payloadJson(const JunkRemovalRunSummaryPayload& payload) {
    Json object = Json::object();
    object["terminationReason"] = validUtf8(std::string_view(payload.terminationReason));
    object["requestedCount"] = payload.requestedCount;
    object["plannedCount"] = payload.plannedCount;
    object["successCount"] = payload.successCount;
    object["partiallyRemovedCount"] = payload.partiallyRemovedCount;
    object["userVisibleFailureCount"] = payload.userVisibleFailureCount;
    object["blockedCount"] = payload.blockedCount;
    object["coalescedCount"] = payload.coalescedCount;
    object["alreadyGoneCount"] = payload.alreadyGoneCount;
    object["requestedBytes"] = payload.requestedBytes;
    object["plannedBytes"] = payload.plannedBytes;
    object["estimatedRemovedBytes"] = payload.estimatedRemovedBytes;
    putOptional(object, "measuredFreedBytes", payload.measuredFreedBytes);
    object["measurementQuality"] = validUtf8(std::string_view(payload.measurementQuality));
    object["durationSeconds"] = payload.durationSeconds;
    putOptional(object, "throughputBytesPerSecond", payload.throughputBytesPerSecond);
    object["successRate"] = payload.successRate;
    putOptional(object, "planSkipBreakdown", validUtf8(payload.planSkipBreakdown));
    putOptional(object, "outcomeKindBreakdown", validUtf8(payload.outcomeKindBreakdown));
    putOptional(object, "notRemovedCount", payload.notRemovedCount);
    putOptional(object, "dryRun", payload.dryRun);
    putOptional(object, "notAttemptedCount", payload.notAttemptedCount);
    return object;
}

// A whole number of at least 0 that fits 64 unsigned bits.
std::optional<std::uint64_t> unsignedValue(const Json& value) {
    // Unsigned numbers are taken first, so that one above the signed 64-bit maximum is not read
    // through int64_t.
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>();
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number >= 0)
            return static_cast<std::uint64_t>(number);
        return std::nullopt;
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // The range is tested before the conversion, because converting a double outside it to an
        // unsigned integer is undefined. The upper bound is 2^64 and excluded. Converting there
        // and back then refuses fractions: 5.0 gives 5, while 5.5 becomes 5, compares unequal and
        // gives none. NaN fails the first comparison.
        if (number >= 0 && number < 18446744073709551616.0 &&
            number == static_cast<double>(static_cast<std::uint64_t>(number)))
            return static_cast<std::uint64_t>(number);
    }
    return std::nullopt;
}

// Missing or null: none; any other value than true or false makes the line undecodable.
std::optional<bool> optionalBool(const JsonObjectReader& reader, const char* key) {
    const Json* value = reader.optionalMember(key);
    if (value == nullptr || value->is_null())
        return std::nullopt;
    // The exception is caught in decodeAuditEvent, which then drops the whole line; a 1 or the
    // text "true" is not taken for a Boolean.
    if (!value->is_boolean())
        throw std::invalid_argument(std::string(key) + " is not a Boolean");
    return value->get<bool>();
}

// Catches nothing itself, so a failure here costs the whole event and not just its summary. The
// counts are taken as they stand and not checked against each other.
JunkRemovalRunSummaryPayload decodePayload(const Json& object) {
    const JsonObjectReader reader(object);
    JunkRemovalRunSummaryPayload payload;
    payload.terminationReason = reader.string("terminationReason");
    payload.requestedCount = reader.int64("requestedCount");
    payload.plannedCount = reader.int64("plannedCount");
    payload.successCount = reader.int64("successCount");
    payload.partiallyRemovedCount = reader.int64("partiallyRemovedCount");
    payload.userVisibleFailureCount = reader.int64("userVisibleFailureCount");
    payload.blockedCount = reader.int64("blockedCount");
    payload.coalescedCount = reader.int64("coalescedCount");
    payload.alreadyGoneCount = reader.int64("alreadyGoneCount");
    payload.requestedBytes = reader.int64("requestedBytes");
    payload.plannedBytes = reader.int64("plannedBytes");
    payload.estimatedRemovedBytes = reader.int64("estimatedRemovedBytes");
    payload.measuredFreedBytes = reader.optionalInt64("measuredFreedBytes");
    payload.measurementQuality = reader.string("measurementQuality");
    payload.durationSeconds = reader.number("durationSeconds");
    payload.throughputBytesPerSecond = reader.optionalNumber("throughputBytesPerSecond");
    payload.successRate = reader.number("successRate");
    payload.planSkipBreakdown = reader.optionalString("planSkipBreakdown");
    payload.outcomeKindBreakdown = reader.optionalString("outcomeKindBreakdown");
    payload.notRemovedCount = reader.optionalInt64("notRemovedCount");
    payload.dryRun = optionalBool(reader, "dryRun");
    payload.notAttemptedCount = reader.optionalInt64("notAttemptedCount");
    return payload;
}

// Counts the skipped items by reason. For reasons named a, b, a the text is "a×2 b×1". Without
// skips the result is none and not an empty text, so the key is left out of the line.
std::optional<std::string> planSkipBreakdown(const JunkRemovalPlan& plan) {
    if (plan.skippedItems.empty())
        return std::nullopt;
    // std::map orders the reason names by code point.
    std::map<std::string, std::int64_t> counts;
    for (const JunkRemovalSkippedItem& item : plan.skippedItems)
        ++counts[std::string(rawValue(item.reason))];
    std::string text;
    for (const auto& [name, count] : counts) {
        if (!text.empty())
            text += ' ';
        text += name;
        text += kTimesSign;
        text += std::to_string(count);
    }
    return text;
}

// Lists the counts in the fixed order of kOrder and leaves out those that are zero: three items
// removed and one failed give two entries, the removed one first. A kind that is not in kOrder
// does not appear, so a report with only such outcomes gives none. A new kind has to be added here
// to be shown.
std::optional<std::string> outcomeKindBreakdown(const JunkRemovalExecutionReport& report) {
    static constexpr std::array<JunkRemovalOutcomeKind, 8> kOrder = {
        JunkRemovalOutcomeKind::removed,
        JunkRemovalOutcomeKind::alreadyGone,
        JunkRemovalOutcomeKind::partiallyRemoved,
        JunkRemovalOutcomeKind::subtreeProtected,
        JunkRemovalOutcomeKind::runningAppProtected,
        JunkRemovalOutcomeKind::identityMismatch,
        JunkRemovalOutcomeKind::classificationMissing,
        JunkRemovalOutcomeKind::failed,
    };
    std::string text;
    for (const JunkRemovalOutcomeKind kind : kOrder) {
        const std::int64_t count = report.count(kind);
        if (count <= 0)
            continue;
        if (!text.empty())
            text += ' ';
        text += std::string(rawValue(kind)) + "=" + std::to_string(count);
    }
    if (text.empty())
        return std::nullopt;
    return text;
}

}  // namespace

std::string_view rawValue(JunkRemovalAuditDurabilityTier tier) {
    return platform::enumName(kTierNames, tier);
}

std::optional<JunkRemovalAuditDurabilityTier> auditDurabilityTierFromRawValue(
    std::string_view raw) {
    return platform::enumFromName<JunkRemovalAuditDurabilityTier>(kTierNames, raw);
}

// Each call draws a new random event ID and reads both clocks, so it belongs at the moment the
// event happens. The wall-clock timestamp can jump when the clock is set; the monotonic value does
// not follow such changes. The tier, path hash, byte and outcome fields are left for the caller to
// fill in.
JunkRemovalAuditEvent makeAuditEventHeader(const platform::Uuid& runID, std::string_view origin,
                                           std::string_view kind) {
    JunkRemovalAuditEvent event;
    event.schemaVersion = 1;
    event.runID = runID.string();
    event.eventID = platform::Uuid::random().string();
    event.origin = std::string(origin);
    event.timestamp = platform::formatISO8601(platform::wallNow());
    event.monotonicUptimeNanos = uptimeNanoseconds();
    event.kind = std::string(kind);
    return event;
}

// The requested and planned figures come from the plan, the results from the report. The values
// are copied at the time of the call, so the report has to be complete by then.
JunkRemovalRunSummaryPayload makeRunSummaryPayload(const JunkRemovalExecutionReport& report) {
    const JunkRemovalPlan& plan = report.plan;
    JunkRemovalRunSummaryPayload payload;
    payload.terminationReason = std::string(rawValue(report.terminationReason));
    payload.requestedCount = plan.requestedCount;
    payload.requestedBytes = plan.requestedBytes;
    payload.plannedCount = static_cast<std::int64_t>(plan.plannedItems.size());
    payload.plannedBytes = plan.plannedBytes();
    payload.successCount = report.successfulCount();
    payload.partiallyRemovedCount = report.partiallyRemovedCount();
    payload.alreadyGoneCount = report.alreadyGoneCount();
    // Adds items from the plan to the failures of the report: 2 failures and 1 such descendant
    // give 3. The figure can therefore be higher than the report's own failure count.
    payload.userVisibleFailureCount =
        report.userVisibleFailureCount() + plan.coversRejectedDescendantCount();
    payload.blockedCount = plan.blockedCount();
    payload.coalescedCount = plan.coalescedCount();
    payload.estimatedRemovedBytes = report.estimatedRemovedBytes();
    payload.measuredFreedBytes = report.measurement.measuredFreedBytes;
    payload.measurementQuality = std::string(rawValue(report.measurement.quality));
    payload.durationSeconds = report.durationSeconds();
    payload.throughputBytesPerSecond = report.throughputBytesPerSecond();
    payload.successRate = report.successRate();
    payload.planSkipBreakdown = planSkipBreakdown(plan);
    payload.outcomeKindBreakdown = outcomeKindBreakdown(report);
    payload.notRemovedCount = report.notRemovedCount();
    payload.notAttemptedCount = report.notAttemptedCount();
    // Set only for a dry run. An ordinary run has no such key instead of a false, so readers must
    // take none as not dry.
    if (report.dryRun)
        payload.dryRun = true;
    return payload;
}

// The timestamps are those of this call, not of the end of the run.
JunkRemovalAuditEvent makeRunSummaryEvent(const platform::Uuid& runID, std::string_view origin,
                                          const platform::Uuid& eventID,
                                          const JunkRemovalRunSummaryPayload& payload) {
    JunkRemovalAuditEvent event = makeAuditEventHeader(runID, origin, kAuditKindRunSummary);
    // Replaces the random ID from the header. The caller answers for its uniqueness: the same ID
    // passed twice gives two events that share it.
    event.eventID = eventID.string();
    event.summary = payload;
    // Stored on the event as well as inside the summary, so a reader can spot a dry run without
    // opening the payload.
    event.dryRun = payload.dryRun;
    return event;
}

// Every text passes through validUtf8, so a damaged name costs a few characters and not the whole
// event. What is decoded later can therefore differ from the event passed in.
std::optional<std::string> encodeAuditEvent(const JunkRemovalAuditEvent& event) {
    Json object = Json::object();
    object["schemaVersion"] = event.schemaVersion;
    object["runID"] = validUtf8(std::string_view(event.runID));
    object["eventID"] = validUtf8(std::string_view(event.eventID));
    putOptional(object, "parentEventID", validUtf8(event.parentEventID));
    object["origin"] = validUtf8(std::string_view(event.origin));
    object["timestamp"] = validUtf8(std::string_view(event.timestamp));
    // Kept as an unsigned 64-bit number, which is why decodeAuditEvent reads it with unsignedValue
    // and not as an int64.
    object["monotonicUptimeNanos"] = event.monotonicUptimeNanos;
    putOptional(object, "durabilityTier", validUtf8(event.durabilityTier));
    object["kind"] = validUtf8(std::string_view(event.kind));
    putOptional(object, "pathHash", validUtf8(event.pathHash));
    putOptional(object, "category", validUtf8(event.category));
    putOptional(object, "estimatedBytes", event.estimatedBytes);
    putOptional(object, "outcomeKind", validUtf8(event.outcomeKind));
    putOptional(object, "errorClass", validUtf8(event.errorClass));
    putOptional(object, "plannedCount", event.plannedCount);
    putOptional(object, "plannedBytes", event.plannedBytes);
    if (event.summary)
        object["summary"] = payloadJson(*event.summary);
    putOptional(object, "dryRun", event.dryRun);
    // Only a JsonError becomes none; any other exception reaches the caller.
    try {
        return platform::jsonText(object, platform::JsonStyle::compact);
    } catch (const platform::JsonError&) {
        return std::nullopt;
    }
}

// Checks the shape of the line, not its meaning: the schema version, kind, tier and timestamp are
// returned as read, so a caller that depends on particular values has to test them itself.
std::optional<JunkRemovalAuditEvent> decodeAuditEvent(std::string_view line) {
    try {
        const Json object = platform::parseJson(line);
        const JsonObjectReader reader(object);
        JunkRemovalAuditEvent event;
        event.schemaVersion = reader.int64("schemaVersion");
        event.runID = reader.string("runID");
        event.eventID = reader.string("eventID");
        event.parentEventID = reader.optionalString("parentEventID");
        event.origin = reader.string("origin");
        event.timestamp = reader.string("timestamp");
        const auto uptime = unsignedValue(reader.requiredMember("monotonicUptimeNanos", "UInt64"));
        if (!uptime)
            return std::nullopt;
        event.monotonicUptimeNanos = *uptime;
        event.durabilityTier = reader.optionalString("durabilityTier");
        event.kind = reader.string("kind");
        event.pathHash = reader.optionalString("pathHash");
        event.category = reader.optionalString("category");
        event.estimatedBytes = reader.optionalInt64("estimatedBytes");
        event.outcomeKind = reader.optionalString("outcomeKind");
        event.errorClass = reader.optionalString("errorClass");
        event.plannedCount = reader.optionalInt64("plannedCount");
        event.plannedBytes = reader.optionalInt64("plannedBytes");
        // A line without a summary is fine, as only some events have one. A summary that is not an
        // object rejects the line and is not silently dropped.
        if (const Json* summary = reader.optionalMember("summary")) {
            if (!summary->is_object())
                return std::nullopt;
            event.summary = decodePayload(*summary);
        }
        event.dryRun = optionalBool(reader, "dryRun");
        return event;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace brivane
