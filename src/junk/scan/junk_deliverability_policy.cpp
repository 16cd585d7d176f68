#include "junk/scan/junk_deliverability_policy.h"

#include <utility>

#include "platform/fs/file_access.h"
#include "scan/deletion_safety_guard.h"
#include "scan/scan_exclusions.h"
#include "scan/user_content_landmines.h"

namespace brivane {

JunkDeliverabilityPolicy::JunkDeliverabilityPolicy()
    : JunkDeliverabilityPolicy(
          [](const platform::FileURL& url) {
              return DeletionSafetyGuard::isWithinSafeBoundary(url);
          },
          [](const std::string& path) { return platform::isDeletableFile(path); }) {}

JunkDeliverabilityPolicy::JunkDeliverabilityPolicy(BoundaryCheck isWithinSafeBoundary,
                                                   DeletableCheck isDeletable)
    : isWithinSafeBoundary_(std::move(isWithinSafeBoundary)),
      isDeletable_(std::move(isDeletable)) {}

void JunkDeliverabilityPolicy::applyDeliverabilityPolicy(ScanItem& item) const {
    if (!item.isDefaultSelected)
        return;
    const std::string& path = item.url.path();
    if (isExcludedFromScan(path) || UserContentLandmines::isLandmine(path) ||
        !item.classification || !isWithinSafeBoundary_(item.url)) {
        item.isDefaultSelected = false;
        return;
    }
    if (!isDeletable_(path)) {
        item.isDefaultSelected = false;
        item.requiresPrivilegedRemoval = true;
    }
}

}  // namespace brivane
