// Application bundles as the metadata search knows them: one record per bundle path,
// with the last-used date, the days of use and the display name. The query runs on the
// main thread while the caller waits with a deadline, so never call run() there.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/file_url.h"
#include "platform/search/metadata_query.h"

namespace brivane {

struct SpotlightApplicationDiscovery {
    struct Record {
        platform::FileURL url;
        std::optional<platform::WallTime> lastUsedDate;
        std::vector<platform::WallTime> usedDates;
        std::optional<std::string> displayName;

        bool operator==(const Record&) const = default;

        // Of two records for one bundle, the one to keep: the one with a last-used date,
        // the later date, else the one with more days of use; every tie keeps `first`.
        static const Record& preferred(const Record& first, const Record& second);
    };

    // The most query results read; a negative value reads none.
    int maxResults = 5000;
    // How long the caller waits for the query to finish gathering, in seconds.
    double timeout = 5.0;

    // Blocks for at most `timeout` (plus the main thread's reading once gathering has
    // finished). Never fails: an empty list may mean no applications, a query that did
    // not start, or a time-out. `scopes` absent: the whole computer, then the home.
    std::vector<Record> run(const platform::MetadataPredicate& predicate,
                            const std::optional<std::vector<std::string>>& scopes = {}) const;

    // The first `maxResults` results that are items with a text path, merged by path.
    static std::vector<Record> collectRecords(const platform::MetadataQuery& query, int maxResults);
    // One record per standardised path, at the place the path first appeared.
    static std::vector<Record> mergeRecordsByPath(const std::vector<Record>& records);
};

// The predicate discovery asks: application bundles by content type.
platform::MetadataPredicate applicationBundlePredicate();

}  // namespace brivane
