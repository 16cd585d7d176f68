// The restore record of one thinned binary, kept as receipt.json in the thinning's
// backup folder, and the backup retentions the user chooses from.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/uuid.h"

namespace brivane {

enum class UniversalBinaryBackupRetention {
    purgeImmediately,
    keepSevenDays,
    keepThirtyDays,
};

const std::vector<UniversalBinaryBackupRetention>& allUniversalBinaryBackupRetentions();
std::string_view rawValue(UniversalBinaryBackupRetention retention);
std::optional<UniversalBinaryBackupRetention> universalBinaryBackupRetentionFromRawValue(
    std::string_view raw);
// How long after the thinning the backup may be purged.
std::chrono::seconds expiryInterval(UniversalBinaryBackupRetention retention);
// The localized title and description shown with the choice.
std::string title(UniversalBinaryBackupRetention retention);
std::string retentionDetail(UniversalBinaryBackupRetention retention);

struct UniversalBinaryThinningReceipt {
    platform::Uuid id;
    std::chrono::system_clock::time_point createdAt;
    std::string appPath;
    std::string binaryPath;
    std::string backupPath;  // empty in a dry-run preview
    std::optional<UniversalBinaryBackupRetention> backupRetention;
    std::optional<std::chrono::system_clock::time_point> backupExpiresAt;
    std::string keptArchitecture;
    std::string removedArchitecture;
    std::int64_t originalSize = 0;
    std::int64_t thinnedSize = 0;
    std::string originalSHA256;
    std::string thinnedSHA256;

    bool operator==(const UniversalBinaryThinningReceipt&) const = default;
};

// Pretty-printed JSON with sorted keys and whole-second UTC dates; an absent retention
// or expiry leaves its key out.
std::string encodeReceipt(const UniversalBinaryThinningReceipt& receipt);
// None when a required key is missing, a value has the wrong type, the retention is not
// one of the three, or a date is not a whole-second UTC date-time. Unknown keys are
// ignored.
std::optional<UniversalBinaryThinningReceipt> decodeReceipt(std::string_view json);

}  // namespace brivane
