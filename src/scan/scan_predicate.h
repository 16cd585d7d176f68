// The item filter every scan task runs its findings through.
#pragma once

#include <string_view>

#include "scan/scan_item.h"

namespace brivane {

namespace platform {
class EntryFolder;
}

class ScanPredicate {
  public:
    virtual ~ScanPredicate() = default;
    // Must be safe to call from many threads at once.
    virtual PredicateResult evaluate(const ScanItem& item) const = 0;

    // The same verdict for an item whose folder is open already, `name` being the item's
    // last component in it: a task's findings are judged folder by folder, so a predicate
    // that looks at the file system may look there by name. Those that do say so with
    // looksInFolders; by default the folder goes unused.
    virtual PredicateResult evaluateInFolder(const ScanItem& item, const platform::EntryFolder&,
                                             std::string_view) const {
        return evaluate(item);
    }
    virtual bool looksInFolders() const { return false; }
};

}  // namespace brivane
