/*
 * Runs a metadata query on the main queue while the calling thread waits on a semaphore for its
 * records. run posts startQuery, whose callback leads to finishGathering, which collects the
 * results, stores them under the lock and signals. The shared state is held by a shared pointer
 * because the main thread may still use it after the wait has timed out. collectRecords and
 * mergeRecordsByPath turn raw results into one record per path and do not touch that state.
 */
#include "applications/inventory/spotlight_application_discovery.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/core/trace.h"
#include "platform/dispatch/dispatch_semaphore.h"
#include "platform/dispatch/main_queue.h"
#include "platform/text/format_string.h"

namespace brivane {

namespace {

using Record = SpotlightApplicationDiscovery::Record;

// The walking query stands in for the index, so it has to stop on its own: it gets
// four fifths of the caller's wait, leaving the rest for the hand-over through the
// main thread.
constexpr double kGatheringShareOfTimeout = 0.8;

// Shared by the waiting caller and the main thread. The query is made, read, stopped
// and released on the main thread only; the records are read by the caller under the
// lock, since after a time-out a late gathering may still write them.
struct QueryState {
    std::mutex mutex;
    std::vector<Record> records;
    std::unique_ptr<platform::MetadataQuery> query;  // main thread only
};

// The shortest decimal text that reads back as the same value, ".0" for whole numbers.
std::string shortestSeconds(double seconds) {
    // Raises the precision until the text parses back to the same value: 0.25 prints as "0.2" at
    // one digit, which fails, and as "0.25" at two, which passes. Seventeen digits are enough for
    // a finite double.
    char buffer[64];
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*g", precision, seconds);
        if (std::strtod(buffer, nullptr) == seconds)
            break;
    }
    std::string text = buffer;
    // A point, an exponent or the "n" of "inf" and "nan" means the text is left alone; 5.0 prints
    // as "5" and becomes "5.0".
    if (text.find_first_of(".en") == std::string::npos)
        text += ".0";
    return text;
}

// A single element that is not a date rejects the whole list, so a caller never gets part of one.
// An empty array gives an empty list, not nullopt.
std::optional<std::vector<platform::WallTime>> dateList(const platform::PlistValue* value) {
    if (value == nullptr || !value->isArray())
        return std::nullopt;
    std::vector<platform::WallTime> dates;
    for (const platform::PlistValue& element : value->array()) {
        if (!element.isDate())
            return std::nullopt;
        dates.push_back(element.date().timePoint());
    }
    return dates;
}

void finishGathering(const std::shared_ptr<QueryState>& state, int maxResults,
                     const platform::DispatchSemaphore& semaphore) {
    platform::MetadataQuery& query = *state->query;
    // Holds updates back while collectRecords reads the results by index.
    query.disableUpdates();
    // Collected into a local first, so the lock is held only for the move and not for the whole
    // reading.
    std::vector<Record> records = SpotlightApplicationDiscovery::collectRecords(query, maxResults);
    {
        std::lock_guard lock(state->mutex);
        state->records = std::move(records);
    }
    query.stop();
    // Signals last, so a caller woken by it finds the records already stored.
    semaphore.signal();
}

void startQuery(const platform::MetadataPredicate& predicate,
                const std::optional<std::vector<std::string>>& scopes,
                const std::shared_ptr<QueryState>& state, int maxResults, double timeout,
                const platform::DispatchSemaphore& semaphore) {
    platform::MetadataQueryRequest request;
    request.predicate = predicate;
    // Only absent scopes get the two defaults; a list that is present but empty is passed on as it
    // is.
    request.searchScopes = scopes.value_or(
        std::vector<std::string>{std::string(platform::kMetadataQueryLocalComputerScope),
                                 std::string(platform::kMetadataQueryUserHomeScope)});
    request.valueListAttributes = {
        std::string(platform::kMDItemDisplayName), std::string(platform::kMDItemLastUsedDate),
        std::string(platform::kMDItemUsedDates), std::string(platform::kMDItemPath)};
    request.resultLimit = static_cast<std::size_t>(std::max(maxResults, 0));
    // A timeout of 5.0 seconds gives 5.0 * 0.8 * 1000 = 4000 milliseconds; a negative timeout
    // gives 0.
    request.timeLimit = std::chrono::milliseconds(
        static_cast<std::int64_t>(std::max(timeout, 0.0) * kGatheringShareOfTimeout * 1000));
    // Stored in the state before it is started, because finishGathering reaches the query through
    // the state.
    state->query = platform::makeMetadataQuery(request);
    const bool started = state->query->start(
        [state, maxResults, semaphore] { finishGathering(state, maxResults, semaphore); });
    // Without this signal a query that fails to start would keep the caller waiting for its full
    // timeout.
    if (!started)
        semaphore.signal();
}

}  // namespace

// Returns a reference to one of its arguments, so the result is valid only as long as both records
// are.
const Record& Record::preferred(const Record& first, const Record& second) {
    if (first.lastUsedDate && second.lastUsedDate)
        return *first.lastUsedDate >= *second.lastUsedDate ? first : second;
    if (first.lastUsedDate)
        return first;
    if (second.lastUsedDate)
        return second;
    // Reached only when neither record has a last-used date.
    return first.usedDates.size() >= second.usedDates.size() ? first : second;
}

std::vector<Record> SpotlightApplicationDiscovery::run(
    const platform::MetadataPredicate& predicate,
    const std::optional<std::vector<std::string>>& scopes) const {
    const platform::DispatchSemaphore semaphore(0);
    auto state = std::make_shared<QueryState>();
    const platform::MonotonicTime start = platform::monotonicNow();
    platform::emitTrace(platform::TraceLine("apps.spotlight.start")
                            .add("predicate", predicate.format())
                            .add("timeout", shortestSeconds(timeout) + "s"));

    // The block may run after run has returned on a time-out, so it owns copies of what it needs
    // and captures no reference and no this. Called on the main thread, run would block the very
    // queue that has to start the query.
    platform::mainQueue().async(
        [predicate, scopes, state, maxResults = maxResults, timeout = timeout, semaphore] {
            startQuery(predicate, scopes, state, maxResults, timeout, semaphore);
        });
    const bool signalled = semaphore.wait(std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(std::max(timeout, 0.0))));

    std::vector<Record> records;
    {
        std::lock_guard lock(state->mutex);
        records = state->records;
    }
    platform::emitTrace(
        platform::TraceLine(signalled ? "apps.spotlight.finish" : "apps.spotlight.timeout")
            .add("elapsed", platform::formatString("%.2fs", platform::secondsSince(start)))
            .add("records", records.size()));
    // The query belongs to the main thread, and so does the last goodbye to it.
    platform::mainQueue().async([released = std::move(state)] {});
    return records;
}

std::vector<Record> SpotlightApplicationDiscovery::collectRecords(
    const platform::MetadataQuery& query, int maxResults) {
    // The limit counts raw results, before filtering and merging. With a limit of 3 and one of the
    // first three lacking a path, at most two records come back, even if more results follow.
    const std::size_t count =
        std::min(static_cast<std::size_t>(std::max(maxResults, 0)), query.resultCount());
    std::vector<Record> records;
    records.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const platform::PlistValue item = query.result(i);
        if (!item.isDictionary())
            continue;
        const std::optional<std::string> path = item.stringForKey(platform::kMDItemPath);
        if (!path)
            continue;
        Record record;
        record.url = platform::FileURL(*path);
        // A last-used value that is missing or not a date leaves the field empty; the record is
        // still kept.
        if (const platform::PlistValue* used = item.find(platform::kMDItemLastUsedDate);
            used != nullptr && used->isDate()) {
            record.lastUsedDate = used->date().timePoint();
        }
        record.displayName = item.stringForKey(platform::kMDItemDisplayName);
        record.usedDates = dateList(item.find(platform::kMDItemUsedDates))
                               .value_or(std::vector<platform::WallTime>{});
        records.push_back(std::move(record));
    }
    return mergeRecordsByPath(records);
}

std::vector<Record> SpotlightApplicationDiscovery::mergeRecordsByPath(
    const std::vector<Record>& records) {
    std::vector<Record> merged;
    std::unordered_map<std::string, std::size_t> positions;
    for (const Record& record : records) {
        const std::string key = platform::standardizePath(record.url.path());
        // merged.size() is the index the record will have if it is new. For paths A, B, A the
        // positions are 0 and 1, and the third record competes with merged[0], so the order of
        // first appearance stays.
        const auto [found, inserted] = positions.try_emplace(key, merged.size());
        if (inserted)
            merged.push_back(record);
        else
            merged[found->second] = Record::preferred(merged[found->second], record);
    }
    return merged;
}

platform::MetadataPredicate applicationBundlePredicate() {
    return {std::string(platform::kMDItemContentType),
            std::string(platform::kApplicationBundleContentType)};
}

}  // namespace brivane
