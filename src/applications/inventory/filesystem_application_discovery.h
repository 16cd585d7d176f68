// Application bundles found by listing the standard application folders directly: the
// top of five fixed roots and, when asked, their folders named "Utilities" or "Demos".
// Never enters a bundle or any other folder.
#pragma once

#include <string>
#include <vector>

#include "platform/core/file_url.h"

namespace brivane {

struct CanonicalApplicationRoot {
    std::string path;  // expanded: under the system root, or the user's home
    bool isSystemLocation = false;
};

// "/Applications", "~/Applications", "/System/Applications", "/Library/Input Methods"
// and "~/Library/Input Methods", in this order, expanded now; only the third is a
// system location.
std::vector<CanonicalApplicationRoot> canonicalApplicationRoots();

struct FilesystemApplicationDiscovery {
    struct Record {
        platform::FileURL url;  // standardised
        bool isSystemLocation = false;

        bool operator==(const Record&) const = default;
    };

    bool descendIntoUtilities = true;
    // The walk stops as soon as this many records exist.
    int maxResults = 5000;

    // Synchronous on the calling thread; never fails. Records in the order found.
    std::vector<Record> run() const;
};

}  // namespace brivane
