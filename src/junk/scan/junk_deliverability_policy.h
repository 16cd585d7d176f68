// The junk engine's second look at each finding a task selected by default: the
// selection is cleared for excluded places, user content, findings without a
// classification, paths outside the deletion boundary, and what the current user cannot
// delete (which is also marked for privileged removal). It only ever clears a selection.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/core/file_url.h"
#include "scan/scan_item.h"

namespace brivane {

class JunkDeliverabilityPolicy {
  public:
    using BoundaryCheck = std::function<bool(const platform::FileURL&)>;
    using DeletableCheck = std::function<bool(const std::string& path)>;

    // The deletion safety guard's boundary and the platform's deletability test; tests
    // replace them (a process running as root may delete anything).
    JunkDeliverabilityPolicy();
    JunkDeliverabilityPolicy(BoundaryCheck isWithinSafeBoundary, DeletableCheck isDeletable);

    void applyDeliverabilityPolicy(ScanItem& item) const;
    // Every item, many in parallel. With the default checks, the findings of one folder
    // share one look at it: the folder is opened and its links resolved once, and each
    // finding is looked up in it by name. Nothing of it outlives the call, so a folder
    // changed before the next call is seen then.
    void applyDeliverabilityPolicy(std::vector<ScanItem>& items) const;

  private:
    void judgeByFolder(std::vector<ScanItem>& items) const;

    BoundaryCheck isWithinSafeBoundary_;
    DeletableCheck isDeletable_;
    bool judgesByFolder_ = false;
};

}  // namespace brivane
