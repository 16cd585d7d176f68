#include "scan/scan_item.h"

namespace brivane {

// FileURL keeps its path standardised, so the URL itself is the identity.
platform::FileURL ScanItem::id() const {
    return url;
}

bool ScanItem::operator==(const ScanItem& other) const {
    return url == other.url;
}

}  // namespace brivane

std::size_t std::hash<brivane::ScanItem>::operator()(const brivane::ScanItem& item) const noexcept {
    return std::hash<brivane::platform::FileURL>{}(item.url);
}
