// The words of the Smart Care scan detail: the keyword kinds a finding's name is
// classified by (their localized title first, then English literals), the two sort keys,
// and what follows from a name alone: a group's description line, a category card's
// symbol and tint, a file row's symbol and the file pane's description sentence.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace brivane {

enum class ScanDetailKeyword {
    systemJunk,
    mailAttachments,
    trash,
    universalBinary,
    cache,
    log,
    language,
    login,
    documentVersions,
    preferences,
    deletedUsers,
    device,
    weChat,
};

// The kind's match terms in order: the localized title, then the English literals.
std::vector<std::string> terms(ScanDetailKeyword kind);
// Whether `name` contains one of the kind's non-empty terms, case-insensitively.
bool matches(std::string_view name, ScanDetailKeyword kind);

enum class ScanDetailSortOrder { size, name };
inline constexpr std::array<ScanDetailSortOrder, 2> kAllScanDetailSortOrders = {
    ScanDetailSortOrder::size, ScanDetailSortOrder::name};
std::string localizedLabel(ScanDetailSortOrder order);

// The platform's named colours a category card's symbol glows in.
enum class ScanDetailTint { blue, green, cyan, orange, purple, yellow, gray };

std::string groupDescription(std::string_view groupName);
std::string categoryIconName(std::string_view categoryName);
ScanDetailTint categoryTint(std::string_view categoryName);
std::string fileRowIconName(std::string_view nodeName);
std::string categoryDescription(std::string_view categoryName);

}  // namespace brivane
