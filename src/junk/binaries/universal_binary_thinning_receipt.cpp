/*
 * Converts thinning receipts to and from JSON text and gives each backup retention choice its
 * stored text, length and user-facing wording. Encoding writes the retention through its stored
 * text and dates as whole-second text; decoding reverses both and gives either a complete receipt
 * or nothing. The retention lookup searches the list of choices and compares stored texts, so the
 * list, the stored texts and the JSON keys must stay in step for saved receipts to remain
 * readable. The functions keep no changing state and touch no files.
 */
#include "junk/binaries/universal_binary_thinning_receipt.h"

#include "platform/text/iso8601.h"
#include "platform/text/json.h"
#include "platform/text/localization.h"

namespace brivane {

namespace {

using platform::Json;

// The length test turns away fractional seconds and numeric offsets before the general parser sees
// them: "2024-01-02T03:04:05Z" has 20 characters, while "2024-01-02T03:04:05.5Z" has 22. A
// non-string value, JSON null included, gives nullopt.
std::optional<std::chrono::system_clock::time_point> wholeSecondDate(const Json& value) {
    if (!value.is_string())
        return std::nullopt;
    const std::string text = value.get<std::string>();
    // Exactly "YYYY-MM-DDTHH:MM:SSZ".
    if (text.size() != 20 || text.back() != 'Z')
        return std::nullopt;
    return platform::parseISO8601(text);
}

// Must keep producing the 20-character form that wholeSecondDate accepts, or receipts written here
// could not be decoded. Fractions of a second are lost in a round trip.
std::string dateText(std::chrono::system_clock::time_point time) {
    return platform::formatISO8601(time, platform::Iso8601Precision::seconds);
}

}  // namespace

// Decoding searches this list, so a new retention left out of it could be written to a receipt but
// never read back. The static is built on the first call, and the reference stays valid
// afterwards.
const std::vector<UniversalBinaryBackupRetention>& allUniversalBinaryBackupRetentions() {
    static const std::vector<UniversalBinaryBackupRetention> all{
        UniversalBinaryBackupRetention::purgeImmediately,
        UniversalBinaryBackupRetention::keepSevenDays,
        UniversalBinaryBackupRetention::keepThirtyDays};
    return all;
}

// These texts are stored in receipts. Changing one makes decodeReceipt reject every receipt saved
// with the old text. The views point at string literals, so they do not dangle.
std::string_view rawValue(UniversalBinaryBackupRetention retention) {
    switch (retention) {
        case UniversalBinaryBackupRetention::purgeImmediately:
            return "immediate";
        case UniversalBinaryBackupRetention::keepSevenDays:
            return "7_days";
        case UniversalBinaryBackupRetention::keepThirtyDays:
            return "30_days";
    }
    // Reached only by a value that is none of the enumerators, such as one made by a cast.
    return "immediate";
}

// The match is exact and case-sensitive: "7_days" gives keepSevenDays, while "7_Days" and an empty
// text give nullopt.
std::optional<UniversalBinaryBackupRetention> universalBinaryBackupRetentionFromRawValue(
    std::string_view raw) {
    for (const auto retention : allUniversalBinaryBackupRetentions()) {
        if (rawValue(retention) == raw)
            return retention;
    }
    return std::nullopt;
}

// A day counts as 86,400 seconds: 7 × 86,400 = 604,800 and 30 × 86,400 = 2,592,000.
std::chrono::seconds expiryInterval(UniversalBinaryBackupRetention retention) {
    switch (retention) {
        case UniversalBinaryBackupRetention::purgeImmediately:
            return std::chrono::seconds(0);
        case UniversalBinaryBackupRetention::keepSevenDays:
            return std::chrono::seconds(604'800);
        case UniversalBinaryBackupRetention::keepThirtyDays:
            return std::chrono::seconds(2'592'000);
    }
    return std::chrono::seconds(0);
}

std::string title(UniversalBinaryBackupRetention retention) {
    switch (retention) {
        case UniversalBinaryBackupRetention::purgeImmediately:
            return platform::L("junk.universal.backup_retention.immediate.title", "Immediately");
        case UniversalBinaryBackupRetention::keepSevenDays:
            return platform::L("junk.universal.backup_retention.seven_days.title", "7 Days");
        case UniversalBinaryBackupRetention::keepThirtyDays:
            return platform::L("junk.universal.backup_retention.thirty_days.title", "30 Days");
    }
    return {};
}

std::string retentionDetail(UniversalBinaryBackupRetention retention) {
    switch (retention) {
        case UniversalBinaryBackupRetention::purgeImmediately:
            return platform::L(
                "junk.universal.backup_retention.immediate.description",
                "Delete the backup after processing. It cannot be restored manually.");
        case UniversalBinaryBackupRetention::keepSevenDays:
            return platform::L("junk.universal.backup_retention.seven_days.description",
                               "Keep for one week so it can be restored from the recovery entry.");
        case UniversalBinaryBackupRetention::keepThirtyDays:
            return platform::L("junk.universal.backup_retention.thirty_days.description",
                               "Keep for one month while checking app update compatibility.");
    }
    return {};
}

std::string encodeReceipt(const UniversalBinaryThinningReceipt& receipt) {
    Json json = Json::object();
    json["id"] = receipt.id.string();
    json["createdAt"] = dateText(receipt.createdAt);
    json["appPath"] = receipt.appPath;
    json["binaryPath"] = receipt.binaryPath;
    json["backupPath"] = receipt.backupPath;
    // An unset optional leaves its key out instead of writing null; decodeReceipt reads both forms
    // as unset.
    if (receipt.backupRetention)
        json["backupRetention"] = std::string(rawValue(*receipt.backupRetention));
    if (receipt.backupExpiresAt)
        json["backupExpiresAt"] = dateText(*receipt.backupExpiresAt);
    json["keptArchitecture"] = receipt.keptArchitecture;
    json["removedArchitecture"] = receipt.removedArchitecture;
    json["originalSize"] = receipt.originalSize;
    json["thinnedSize"] = receipt.thinnedSize;
    json["originalSHA256"] = receipt.originalSHA256;
    json["thinnedSHA256"] = receipt.thinnedSHA256;
    return platform::jsonText(json, platform::JsonStyle::pretty);
}

// Checks form, not meaning: paths, architectures and hashes may be any string, even an empty one,
// so a decoded receipt still needs checking before its paths are used. Unknown keys are ignored.
std::optional<UniversalBinaryThinningReceipt> decodeReceipt(std::string_view text) {
    Json json;
    // Malformed text makes the parser throw; that becomes nullopt, like any other unusable
    // receipt.
    try {
        json = platform::parseJson(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!json.is_object())
        return std::nullopt;
    // A missing key and a value of the wrong type look the same to the caller: both give nullopt.
    const auto string = [&](const char* key) -> std::optional<std::string> {
        const auto found = json.find(key);
        if (found == json.end() || !found->is_string())
            return std::nullopt;
        return found->get<std::string>();
    };
    const auto integer = [&](const char* key) -> std::optional<std::int64_t> {
        const auto found = json.find(key);
        if (found == json.end() || !found->is_number_integer())
            return std::nullopt;
        // Above INT64_MAX the conversion to a signed size would not keep the value, so
        // 9223372036854775808 is refused while 9223372036854775807 passes.
        if (found->is_number_unsigned() && found->get<std::uint64_t>() > std::uint64_t(INT64_MAX)) {
            return std::nullopt;
        }
        return found->get<std::int64_t>();
    };
    UniversalBinaryThinningReceipt receipt;
    const auto id = string("id");
    const auto parsedId = id ? platform::Uuid::parse(*id) : std::nullopt;
    const auto created =
        json.contains("createdAt") ? wholeSecondDate(json["createdAt"]) : std::nullopt;
    const auto appPath = string("appPath");
    const auto binaryPath = string("binaryPath");
    const auto backupPath = string("backupPath");
    const auto kept = string("keptArchitecture");
    const auto removed = string("removedArchitecture");
    const auto originalSize = integer("originalSize");
    const auto thinnedSize = integer("thinnedSize");
    const auto originalHash = string("originalSHA256");
    const auto thinnedHash = string("thinnedSHA256");
    // Must come before the dereferences below, since reading an empty optional is undefined
    // behaviour.
    if (!parsedId || !created || !appPath || !binaryPath || !backupPath || !kept || !removed ||
        !originalSize || !thinnedSize || !originalHash || !thinnedHash) {
        return std::nullopt;
    }
    // Absent or null means no recorded retention, but an unknown text such as "90_days" rejects
    // the whole receipt instead of passing as unset.
    if (const auto found = json.find("backupRetention"); found != json.end() && !found->is_null()) {
        if (!found->is_string())
            return std::nullopt;
        receipt.backupRetention =
            universalBinaryBackupRetentionFromRawValue(found->get<std::string>());
        if (!receipt.backupRetention)
            return std::nullopt;
    }
    // Same rule as for the retention: a malformed expiry fails the decode, so it is not mistaken
    // for a backup without one.
    if (const auto found = json.find("backupExpiresAt"); found != json.end() && !found->is_null()) {
        receipt.backupExpiresAt = wholeSecondDate(*found);
        if (!receipt.backupExpiresAt)
            return std::nullopt;
    }
    receipt.id = *parsedId;
    receipt.createdAt = *created;
    receipt.appPath = *appPath;
    receipt.binaryPath = *binaryPath;
    receipt.backupPath = *backupPath;
    receipt.keptArchitecture = *kept;
    receipt.removedArchitecture = *removed;
    receipt.originalSize = *originalSize;
    receipt.thinnedSize = *thinnedSize;
    receipt.originalSHA256 = *originalHash;
    receipt.thinnedSHA256 = *thinnedHash;
    return receipt;
}

}  // namespace brivane
