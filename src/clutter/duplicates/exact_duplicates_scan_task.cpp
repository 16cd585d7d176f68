#include "clutter/duplicates/exact_duplicates_scan_task.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <numeric>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "clutter/duplicates/buckets_store.h"
#include "clutter/duplicates/content_hasher.h"
#include "clutter/duplicates/duplicate_retention_rank.h"
#include "clutter/duplicates/suspicious_duplicate_groups.h"
#include "clutter/model/clutter_trace.h"
#include "clutter/model/file_status.h"
#include "platform/core/trace.h"
#include "platform/dispatch/concurrent_perform.h"
#include "platform/fs/batch_read.h"
#include "platform/fs/uncached_read.h"
#include "platform/text/localization.h"
#include "scan/byte_count_format.h"

namespace brivane {

namespace {

void traceStats(std::string_view event, const BucketStats& stats, std::string_view uniqueName,
                std::string_view groupsName) {
    platform::emitTrace(platform::TraceLine(event)
                            .add("hashed", stats.totalInserts)
                            .add(uniqueName, stats.uniqueKeys)
                            .add(groupsName, stats.candidateGroups));
}

void traceDeadline(std::string_view stage, std::int64_t hashed) {
    platform::emitTrace(platform::TraceLine("clutter.exactdup.cap")
                            .add("reason", "deadline")
                            .add("stage", stage)
                            .add("hashed", hashed));
}

void traceChanged(const platform::FileURL& url, std::string_view stage) {
    platform::emitTrace(platform::TraceLine("clutter.exactdup.changed")
                            .add("path", url.path())
                            .add("stage", stage));
}

// What the stages learnt of the hashed files, by position in the hashed list.
struct StageSlots {
    StageSlots(std::size_t count, std::size_t heldBudget)
        : held(count, heldBudget),
          block(count),
          sampled(count),
          digest(count),
          read(count),
          looks(count),
          reach(count),
          givenBack(count) {}

    // Descriptors of files that may go on to the next stage.
    HeldFiles held;
    std::vector<std::uint64_t> block;
    std::vector<SampledKey> sampled;
    std::vector<platform::Sha256Digest> digest;
    // Whether the current stage read the file; reset before each stage.
    std::vector<char> read;
    // What the scan's first look at each file found in the page cache.
    std::vector<FirstLook> looks;
    // How much of the file the stages read, and whether its pages went back as it was read.
    std::vector<StageExtent> reach;
    std::vector<char> givenBack;
    // Whether a file was left out because the process had no descriptor to open it with,
    // even once the held ones had gone: the result is then partial.
    std::atomic<bool> outOfDescriptors{false};
};

// Keeps the files that share their key with another, as runs of one key each, in key
// order and by path inside a run, so the same tree always gives the same runs.
template <typename KeyOf>
std::vector<std::vector<std::size_t>> sharedKeyRuns(
    std::vector<std::size_t> files, const std::vector<const DuplicateCandidate*>& hashed,
    const KeyOf& keyOf, BucketStats* stats) {
    std::sort(files.begin(), files.end(), [&](std::size_t a, std::size_t b) {
        const auto keyA = keyOf(a);
        const auto keyB = keyOf(b);
        if (keyA != keyB)
            return keyA < keyB;
        return hashed[a]->url.path() < hashed[b]->url.path();
    });
    BucketStats counted;
    counted.totalInserts = static_cast<std::int64_t>(files.size());
    std::vector<std::vector<std::size_t>> runs;
    for (std::size_t begin = 0; begin < files.size();) {
        std::size_t end = begin + 1;
        while (end < files.size() && keyOf(files[end]) == keyOf(files[begin]))
            ++end;
        ++counted.uniqueKeys;
        if (end - begin >= 2) {
            ++counted.candidateGroups;
            runs.emplace_back(files.begin() + static_cast<std::ptrdiff_t>(begin),
                              files.begin() + static_cast<std::ptrdiff_t>(end));
        }
        begin = end;
    }
    if (stats)
        *stats = counted;
    return runs;
}

// Runs `read` on `readers` threads at once, the caller's among them, and returns when all
// have: threads of the stage's own, since a reader mostly waits on the disk and more of
// them than cores keep it busy; no pool's bound makes one wait on another.
void runReaders(std::size_t readers, const std::function<void(std::size_t)>& read) {
    std::exception_ptr failure;
    std::mutex failureLock;
    const auto run = [&](std::size_t reader) {
        try {
            read(reader);
        } catch (...) {
            std::lock_guard lock(failureLock);
            if (!failure)
                failure = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    for (std::size_t reader = 1; reader < readers; ++reader) {
        try {
            threads.emplace_back(run, reader);
        } catch (const std::system_error&) {
            break;  // the others take its share
        }
    }
    run(0);
    for (std::thread& thread : threads)
        thread.join();
    if (failure)
        std::rethrow_exception(failure);
}

std::vector<std::size_t> flatten(const std::vector<std::vector<std::size_t>>& runs) {
    std::vector<std::size_t> files;
    for (const auto& run : runs)
        files.insert(files.end(), run.begin(), run.end());
    return files;
}

// Reads the listed files with `readers` threads, each keeping up to `depth` files' reads in
// flight at once (sent to the system together), in inode order so a disk that seeks reads
// forward. Every file looks at the token and the deadline first, so a cancelled or late
// stage ends within what is in flight. `plan` opens a file and says what to read of it,
// `finish` takes the bytes and returns false for a file it could not use; the others are
// marked read in the slots.
template <typename Plan, typename Finish>
void runStage(std::vector<std::size_t> files, const std::vector<const DuplicateCandidate*>& hashed,
              StageSlots& slots, std::size_t readers, std::size_t depth,
              const ClutterCancellationToken& token, platform::MonotonicTime deadline,
              std::size_t progressEvery, const ScanProgress& progress, const Plan& plan,
              const Finish& finish) {
    std::fill(slots.read.begin(), slots.read.end(), 0);
    std::sort(files.begin(), files.end(), [&](std::size_t a, std::size_t b) {
        return hashed[a]->identity < hashed[b]->identity;
    });
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stopped{false};
    const auto reader = [&](std::size_t) {
        struct Pending {
            std::size_t position = 0;
            PlannedStageRead read;
        };
        const auto slotCount = static_cast<unsigned>(std::max<std::size_t>(depth, 1));
        const std::unique_ptr<std::uint8_t, void (*)(void*)> buffers(
            static_cast<std::uint8_t*>(std::aligned_alloc(platform::uncachedReadAlignment(),
                                                          slotCount * kPlannedReadBytes)),
            std::free);
        if (!buffers)
            throw std::bad_alloc();
        // After the buffers, so that it waits out the reads in flight before they go.
        platform::BatchReader batch(slotCount);
        std::vector<Pending> pending(slotCount);
        std::vector<unsigned> free(slotCount);
        std::iota(free.rbegin(), free.rend(), 0u);
        std::vector<platform::BatchReader::Done> done;
        const auto end = [&](unsigned slot, std::optional<std::int64_t> got) {
            const std::size_t file = files[pending[slot].position];
            std::uint8_t* buffer = buffers.get() + slot * kPlannedReadBytes;
            slots.read[file] = finish(file, pending[slot].read, buffer, got) ? 1 : 0;
            pending[slot].read = {};
            free.push_back(slot);
            if (pending[slot].position % progressEvery == 0 && progress)
                progress(hashed[file]->url.path());
        };
        bool more = true;
        for (;;) {
            while (more && !free.empty()) {
                const std::size_t position = next.fetch_add(1, std::memory_order_relaxed);
                if (position >= files.size() || stopped.load(std::memory_order_relaxed)) {
                    more = false;
                    break;
                }
                if (token.isCancelled() || platform::monotonicNow() > deadline) {
                    stopped.store(true, std::memory_order_relaxed);
                    more = false;
                    break;
                }
                const unsigned slot = free.back();
                free.pop_back();
                pending[slot].position = position;
                pending[slot].read = plan(files[position]);
                const PlannedStageRead& read = pending[slot].read;
                if (read.outcome != StageReadOutcome::read)
                    end(slot, std::nullopt);
                else
                    batch.queue(read.fd.get(), buffers.get() + slot * kPlannedReadBytes,
                                read.length, read.from, slot);
            }
            if (batch.pending() == 0 && !more)
                return;
            done.clear();
            batch.wait(done);
            for (const platform::BatchReader::Done& read : done)
                end(static_cast<unsigned>(read.tag), read.result);
        }
    };
    runReaders(std::min(std::max<std::size_t>(readers, 1), files.size()), reader);
}

// The files of the runs that the last stage read.
std::vector<std::size_t> readFiles(const std::vector<std::vector<std::size_t>>& runs,
                                   const StageSlots& slots) {
    std::vector<std::size_t> files;
    for (const auto& run : runs) {
        for (const std::size_t file : run) {
            if (slots.read[file])
                files.push_back(file);
        }
    }
    return files;
}

// Whether a stage's read may be used; a failure or a change leaves a trace line.
template <typename Value>
bool usable(const StageRead<Value>& read, const DuplicateCandidate& candidate,
            std::string_view failureEvent, std::string_view stage) {
    switch (read.outcome) {
        case StageReadOutcome::read:
            return true;
        case StageReadOutcome::changed:
            traceChanged(candidate.url, stage);
            return false;
        case StageReadOutcome::failed:
            platform::emitTrace(platform::TraceLine(failureEvent)
                                    .add("path", candidate.url.path())
                                    .add("error", read.error));
            return false;
    }
    return false;
}

void traceUnusable(StageReadOutcome outcome, const std::string& error,
                   const DuplicateCandidate& candidate, std::string_view failureEvent,
                   std::string_view stage) {
    if (outcome == StageReadOutcome::changed)
        traceChanged(candidate.url, stage);
    else if (outcome == StageReadOutcome::failed)
        platform::emitTrace(platform::TraceLine(failureEvent)
                                .add("path", candidate.url.path())
                                .add("error", error));
}

// How many read at once. Files out of the page cache are read past it: their readers
// mostly wait on the disk, which serves many reads at once, and the sample stages, a few
// blocks a file, run twice as many. Cached files cost a copy each, work for a core: two
// readers per core the scan may run on (at most half the limit), one to copy while the
// other waits on a page the cache had lost, as more only take turns on the cores, each
// pushing the others' buffers out of the caches.
struct StageReaders {
    std::size_t samples = 1;
    std::size_t comparisons = 1;
};
StageReaders stageReaders(std::size_t readers, bool cold, std::size_t cores) {
    if (readers <= 1)
        return {1, 1};
    const std::size_t warm = std::clamp<std::size_t>(2 * cores, 1, readers / 2);
    return cold ? StageReaders{2 * readers, readers} : StageReaders{warm, warm};
}

// Whether most of the files are wholly out of the page cache, judged by a few spread over
// the list.
bool mostlyUncached(const std::vector<const DuplicateCandidate*>& files,
                    const platform::PageCache& cache) {
    constexpr std::size_t kLooks = 16;
    const std::size_t step = std::max<std::size_t>(1, files.size() / kLooks);
    std::size_t looked = 0, out = 0;
    for (std::size_t at = 0; at < files.size() && looked < kLooks; at += step, ++looked)
        out += isWhollyUncached(*files[at], cache) ? 1 : 0;
    return looked > 0 && 2 * out >= looked;
}

// A step shortened to meet the other comparison's end takes at least this much: a file
// read past the cache in pieces any shorter costs a trip to the disk for each, more than
// hashing the other's last bytes alone.
constexpr std::int64_t kShortestPairedStep = 64 * 1024;
// Over cached files a shorter step costs a read call for each file of the comparison, so
// it is taken when it spares hashing at least this much alone: beside a comparison near
// its end a long file's step would otherwise hash most of its bytes alone.
constexpr std::int64_t kLeastCachedAloneSpared = 128 * 1024;

// Files compared with one representative at a time, so a reader holds at most eight open.
constexpr std::size_t kMembersPerComparison = 7;
// A comparison reader's descriptors: two comparisons of eight files each.
constexpr std::size_t kDescriptorsPerComparer = 2 * (kMembersPerComparison + 1);

// The readers and the descriptors held between stages, cut to what the process may open:
// a scan that ran out of descriptors would lose files, not just time. Comparison readers
// first (at least one), then what is held between stages, then the sample readers, which
// hold one file each.
struct DescriptorPlan {
    StageReaders readers;
    std::size_t held = 0;
};
DescriptorPlan planDescriptors(StageReaders readers, std::size_t budget, std::size_t heldBudget) {
    DescriptorPlan plan;
    plan.readers.comparisons = std::clamp<std::size_t>(
        readers.comparisons, 1, std::max<std::size_t>(1, budget / kDescriptorsPerComparer));
    const std::size_t comparing = plan.readers.comparisons * kDescriptorsPerComparer;
    plan.held = std::min(heldBudget, budget > comparing ? budget - comparing : 0);
    plan.readers.samples = std::clamp<std::size_t>(
        readers.samples, 1, std::max<std::size_t>(1, budget > plan.held ? budget - plan.held : 0));
    return plan;
}

// Whether a count of files from `from` on passes a multiple of `every`: progress goes for
// every so many files, however many one comparison reads.
bool passesMultiple(std::size_t from, std::size_t count, std::size_t every) {
    return count > 0 && (from + every - 1) / every * every < from + count;
}

// Proves equal content run by run, comparing the bytes of every file with those of its
// run's first file (by path), whose SHA-256 becomes the group's digest. The files that
// differ from it, grouped by where and how they differ, make the runs of the next round;
// a file that differs from all others ends as a class of its own. A run ends within one
// comparison per reader once the token is cancelled or the deadline has passed; what it
// had not proven stays out. Returns the classes, each by path; `stats` counts the files
// read whole, the classes, and the classes of two or more. Progress goes for every 25th
// file compared, and for every 50th of those no sample stage read (`unsampled`), which
// this stage reads for the first time. A round reads with `readers` threads, or with
// `throughCacheReaders` where most of its bytes are read through the cache.
std::vector<std::vector<std::size_t>> compareRuns(
    std::vector<std::vector<std::size_t>> runs,
    const std::vector<const DuplicateCandidate*>& hashed, StageSlots& slots,
    const platform::PageCache& cache, std::size_t readers, std::size_t throughCacheReaders,
    bool cached, const ClutterCancellationToken& token, platform::MonotonicTime deadline,
    const ScanProgress& progress, std::vector<char> unsampled, BucketStats& stats) {
    struct Comparing {
        std::size_t run;
        std::size_t representative;
        std::vector<std::size_t> members;
        bool first;  // computes the digest
        bool only;   // the representative's one comparison
    };
    const auto byPath = [&](std::size_t a, std::size_t b) {
        return hashed[a]->url.path() < hashed[b]->url.path();
    };
    std::vector<std::vector<std::size_t>> classes;
    const auto addClass = [&](std::vector<std::size_t> members) {
        stats.totalInserts += static_cast<std::int64_t>(members.size());
        ++stats.uniqueKeys;
        if (members.size() >= 2)
            ++stats.candidateGroups;
        classes.push_back(std::move(members));
    };
    // Where a run's comparisons begin: the files of a run formed by a comparison hold the
    // bytes of its representative up to where they parted from it, which need not be read
    // again, and the digest goes on from that representative's, from the start of the step
    // in which they parted (`at`). Only the representative reads from there, for the
    // digest; the others from the block in which they parted (`membersAt`).
    struct Resume {
        std::int64_t at = 0;
        std::shared_ptr<const Sha256Stream> digest;
        std::int64_t membersAt = 0;
    };
    std::vector<Resume> resumes(runs.size());
    // Files read through the cache are read ahead by the system, which keeps several reads
    // in flight for each: their readers mostly copy and hash, work for a core, and more of
    // them than two a core only take turns, and hash alone where two comparisons of one
    // reader would hash side by side. Where such files hold most of a round's bytes, it
    // runs as many readers as a scan over cached files.
    const auto roundReaders = [&](const auto& comparisons) {
        std::int64_t through = 0, all = 0;
        for (const auto& comparing : comparisons) {
            const std::int64_t size = hashed[comparing.representative]->size;
            const auto bytes = size * static_cast<std::int64_t>(comparing.members.size() + 1);
            all += bytes;
            through += cached || size > kLargestComparedPastCache ? bytes : 0;
        }
        const std::size_t most = std::max<std::size_t>(readers, 1);
        return 2 * through >= all && all > 0 ? std::min(most, throughCacheReaders) : most;
    };
    std::atomic<bool> stopped{false};
    // Files compared so far, and of them those no sample stage read, for the progress texts.
    std::atomic<std::size_t> compared{0};
    std::atomic<std::size_t> firstRead{0};
    std::vector<char> uncounted(hashed.size(), 0);
    for (const auto& run : runs) {
        for (const std::size_t file : run)
            uncounted[file] = 1;
    }
    while (!runs.empty() && !stopped.load()) {
        std::vector<Comparing> comparisons;
        for (std::size_t run = 0; run < runs.size(); ++run) {
            std::sort(runs[run].begin(), runs[run].end(), byPath);
            const std::size_t members = runs[run].size() - 1;
            const std::size_t parts = (members + kMembersPerComparison - 1) / kMembersPerComparison;
            for (std::size_t part = 0; part < parts; ++part) {
                const auto begin = runs[run].begin() + 1 +
                                   static_cast<std::ptrdiff_t>(part * kMembersPerComparison);
                const auto end = runs[run].begin() + 1 +
                                 static_cast<std::ptrdiff_t>(
                                     std::min(members, (part + 1) * kMembersPerComparison));
                comparisons.push_back(
                    {run, runs[run].front(), {begin, end}, part == 0, parts == 1});
            }
        }
        // In inode order, so a disk that seeks reads forward.
        std::stable_sort(comparisons.begin(), comparisons.end(), [&](const auto& a, const auto& b) {
            return hashed[a.representative]->identity < hashed[b.representative]->identity;
        });
        std::vector<Comparison> results(comparisons.size());
        std::vector<char> done(comparisons.size(), 0);
        std::atomic<std::size_t> next{0};
        struct Running {
            std::size_t index = 0;
            std::vector<ComparedFile> members;
            // Descriptors the sample stages kept: one a member, the representative's last.
            std::vector<platform::UniqueFd> fds;
            std::unique_ptr<RepresentativeComparison> comparison;
        };
        // Each reader takes two comparisons in turns, a chunk of each at a time, so their
        // representatives' digests advance side by side.
        const auto reader = [&](std::size_t) {
            std::unique_ptr<Running> running[2];
            const auto take = [&](int slot) {
                running[slot].reset();
                const std::size_t index = next.fetch_add(1, std::memory_order_relaxed);
                if (index >= comparisons.size() || stopped.load(std::memory_order_relaxed))
                    return;
                if (token.isCancelled() || platform::monotonicNow() > deadline) {
                    stopped.store(true, std::memory_order_relaxed);
                    return;
                }
                const Comparing& comparing = comparisons[index];
                auto taken = std::make_unique<Running>();
                taken->index = index;
                // A file never read before is looked at first; a representative only by its
                // first comparison, the one that may write its notes.
                // A representative's kept descriptor goes to its first comparison: each
                // comparison sets how its own descriptors read.
                taken->fds.resize(comparing.members.size() + 1);
                for (std::size_t i = 0; i < comparing.members.size(); ++i) {
                    const std::size_t file = comparing.members[i];
                    taken->fds[i] = slots.held.take(file);
                    taken->members.push_back({hashed[file], &slots.looks[file],
                                              slots.reach[file] == StageExtent::none,
                                              &taken->fds[i], &slots.held, !cached});
                }
                const std::size_t representative = comparing.representative;
                if (comparing.first)
                    taken->fds.back() = slots.held.take(representative);
                const Resume& resume = resumes[comparing.run];
                taken->comparison = std::make_unique<RepresentativeComparison>(
                    ComparedFile{
                        hashed[representative],
                        comparing.first ? &slots.looks[representative] : nullptr,
                        comparing.first && slots.reach[representative] == StageExtent::none,
                        &taken->fds.back(), &slots.held, !cached},
                    taken->members, comparing.first, comparing.only, cache, slot, resume.at,
                    resume.digest.get(), resume.membersAt);
                running[slot] = std::move(taken);
            };
            take(0);
            take(1);
            while (running[0] || running[1]) {
                // While both digests take bytes, each step takes no more than the other has
                // left, in whole 4 KiB blocks (reads past the cache stay on block bounds),
                // so their ends meet and little is hashed alone.
                std::size_t limit[2] = {kCompareChunk, kCompareChunk};
                if (running[0] && running[1]) {
                    const std::int64_t left[2] = {running[0]->comparison->bytesLeftToHash(),
                                                  running[1]->comparison->bytesLeftToHash()};
                    for (int slot = 0; slot < 2; ++slot) {
                        const std::int64_t other = left[1 - slot];
                        const std::int64_t alone =
                            std::min<std::int64_t>(kCompareChunk, left[slot]) - other;
                        if (left[slot] > 0 &&
                            (other >= kShortestPairedStep ||
                             (cached && other >= 4096 && alone >= kLeastCachedAloneSpared)))
                            limit[slot] = static_cast<std::size_t>(
                                              std::min<std::int64_t>(kCompareChunk, other)) /
                                          4096 * 4096;
                    }
                }
                for (int slot = 0; slot < 2; ++slot) {
                    if (running[slot])
                        running[slot]->comparison->step(limit[slot]);
                }
                RepresentativeComparison::hashSteps(
                    running[0] ? running[0]->comparison.get() : nullptr,
                    running[1] ? running[1]->comparison.get() : nullptr);
                // A comparison ends in the step that read its last bytes, so the next one
                // starts beside the other's next step.
                for (int slot = 0; slot < 2; ++slot) {
                    if (!running[slot] || !running[slot]->comparison->done())
                        continue;
                    const std::size_t index = running[slot]->index;
                    results[index] = running[slot]->comparison->finish();
                    done[index] = 1;
                    // A file read again in a later round counts once.
                    const Comparing& comparing = comparisons[index];
                    std::size_t files = 0;
                    std::size_t fresh = 0;
                    const auto count = [&](std::size_t file) {
                        files += std::exchange(uncounted[file], 0) ? 1 : 0;
                        fresh += std::exchange(unsampled[file], 0) ? 1 : 0;
                    };
                    for (const std::size_t file : comparing.members)
                        count(file);
                    if (comparing.first)
                        count(comparing.representative);
                    const std::string& path = hashed[comparing.representative]->url.path();
                    if (progress && passesMultiple(firstRead.fetch_add(fresh), fresh, 50))
                        progress(path);
                    if (progress && passesMultiple(compared.fetch_add(files), files, 25))
                        progress(path);
                    take(slot);
                }
            }
        };
        runReaders(std::min(roundReaders(comparisons), comparisons.size()), reader);

        struct RunOutcome {
            bool representativeRead = true;
            bool traced = false;
            std::optional<platform::Sha256Digest> digest;
            std::vector<std::size_t> equal;
            struct Different {
                ComparedMember::RestKey key;
                std::size_t file;
                Resume resume;
                // The class of this comparison's members it parted in (0: alone), and where
                // such a class goes on from.
                std::size_t comparison = 0;
                std::size_t partedWith = 0;
                Resume proven;
            };
            std::vector<Different> different;
            std::vector<std::size_t> unknown;  // not compared: still alike as far as known
        };
        std::vector<RunOutcome> outcomes(runs.size());
        for (std::size_t index = 0; index < comparisons.size(); ++index) {
            const Comparing& comparing = comparisons[index];
            RunOutcome& outcome = outcomes[comparing.run];
            if (!done[index]) {
                outcome.representativeRead = false;
                continue;
            }
            const Comparison& result = results[index];
            const std::size_t representative = comparing.representative;
            slots.reach[representative] = StageExtent::whole;
            if (result.noDescriptor)
                slots.outOfDescriptors.store(true);
            if (result.representative != StageReadOutcome::read) {
                outcome.representativeRead = false;
                if (!outcome.traced)
                    traceUnusable(result.representative, result.error, *hashed[representative],
                                  "clutter.exactdup.hashfail", "full");
                outcome.traced = true;
            } else {
                slots.givenBack[representative] = comparing.only ? 1 : 0;
                if (comparing.first)
                    outcome.digest = result.digest;
            }
            for (std::size_t i = 0; i < comparing.members.size(); ++i) {
                const std::size_t file = comparing.members[i];
                const ComparedMember& member = result.members[i];
                slots.reach[file] = StageExtent::whole;
                if (member.noDescriptor)
                    slots.outOfDescriptors.store(true);
                switch (member.outcome) {
                    case CompareOutcome::equal:
                        slots.givenBack[file] = 1;
                        outcome.equal.push_back(file);
                        break;
                    case CompareOutcome::different:
                        slots.givenBack[file] = 1;
                        outcome.different.push_back(
                            {member.rest,
                             file,
                             {member.resumeAt, member.digestSoFar, member.rest.from / 4096 * 4096},
                             index,
                             member.partedWith,
                             {member.digestAtProof ? member.provenTo : member.resumeAt,
                              member.digestAtProof ? member.digestAtProof : member.digestSoFar,
                              member.provenTo}});
                        break;
                    case CompareOutcome::notCompared:
                        outcome.unknown.push_back(file);
                        break;
                    case CompareOutcome::changed:
                        traceUnusable(StageReadOutcome::changed, member.error, *hashed[file],
                                      "clutter.exactdup.hashfail", "full");
                        break;
                    case CompareOutcome::failed:
                        traceUnusable(StageReadOutcome::failed, member.error, *hashed[file],
                                      "clutter.exactdup.hashfail", "full");
                        break;
                }
            }
        }
        if (stopped.load())
            break;
        std::vector<std::vector<std::size_t>> nextRuns;
        std::vector<Resume> nextResumes;
        for (std::size_t run = 0; run < outcomes.size(); ++run) {
            RunOutcome& outcome = outcomes[run];
            // A representative with no copy has no digest and needs none.
            if (!outcome.representativeRead || (!outcome.digest && !outcome.equal.empty())) {
                // Nothing was proven against it: the others meet again without it, from
                // where this run began.
                std::vector<std::size_t> rest = std::move(outcome.unknown);
                rest.insert(rest.end(), outcome.equal.begin(), outcome.equal.end());
                for (const auto& different : outcome.different)
                    rest.push_back(different.file);
                if (rest.size() >= 2) {
                    nextRuns.push_back(std::move(rest));
                    nextResumes.push_back(resumes[run]);
                }
                continue;
            }
            std::vector<std::size_t> members = std::move(outcome.equal);
            members.push_back(runs[run].front());
            std::sort(members.begin(), members.end(), byPath);
            if (outcome.digest) {
                for (const std::size_t file : members)
                    slots.digest[file] = *outcome.digest;
            }
            addClass(std::move(members));
            std::sort(outcome.different.begin(), outcome.different.end(),
                      [&](const auto& a, const auto& b) {
                          if (a.key != b.key)
                              return a.key < b.key;
                          return byPath(a.file, b.file);
                      });
            for (std::size_t begin = 0; begin < outcome.different.size();) {
                std::size_t end = begin + 1;
                while (end < outcome.different.size() &&
                       outcome.different[end].key == outcome.different[begin].key)
                    ++end;
                std::vector<std::size_t> alike;
                // They parted at the same byte: any one's digest so far serves them all.
                Resume resume = outcome.different[begin].resume;
                // All of one comparison's class: proven equal to the end of that step.
                bool oneClass = outcome.different[begin].partedWith != 0;
                for (std::size_t k = begin; k < end; ++k) {
                    const auto& different = outcome.different[k];
                    alike.push_back(different.file);
                    if (!resume.digest && different.resume.digest)
                        resume = different.resume;
                    oneClass = oneClass &&
                               different.comparison == outcome.different[begin].comparison &&
                               different.partedWith == outcome.different[begin].partedWith;
                }
                if (oneClass)
                    resume = outcome.different[begin].proven;
                if (alike.size() >= 2) {
                    nextRuns.push_back(std::move(alike));
                    nextResumes.push_back(std::move(resume));
                } else {
                    addClass(std::move(alike));
                }
                begin = end;
            }
        }
        resumes = std::move(nextResumes);
        runs = std::move(nextRuns);
    }
    return classes;
}

}  // namespace

ExactDuplicatesScanTask::ExactDuplicatesScanTask(ClutterScanScope scope,
                                                 ClutterCancellationTokenPtr token,
                                                 ExactDuplicatesLimits limits,
                                                 const platform::PageCache& pageCache)
    : scope(std::move(scope)), token(std::move(token)), limits(limits), pageCache(&pageCache) {}

std::string ExactDuplicatesScanTask::name() const {
    return platform::L("clutter.scan_task.exact_duplicates.name", "Exact Duplicates");
}

std::vector<ScanItem> ExactDuplicatesScanTask::scan(const ScanProgress& progress) {
    return makeScanItems(scanGroups(progress).groups);
}

ExactDuplicatesResult ExactDuplicatesScanTask::scanGroups(const ScanProgress& progress) const {
    token->throwIfCancelled();
    const platform::MonotonicTime start = platform::monotonicNow();
    const platform::MonotonicTime deadline =
        start + std::chrono::duration_cast<platform::MonotonicTime::duration>(limits.timeBudget);
    ExactDuplicatesResult result;

    // Said once, whichever limit comes first: the walk's or the hashing cap.
    const auto markPartial = [&] {
        if (!result.truncated && progress)
            progress(platform::L("clutter.exact_duplicates.partial_progress",
                                 "(Exact duplicate scan reached its limit; returning partial "
                                 "results)"));
        result.truncated = true;
    };
    std::vector<DuplicateCandidate> walked;
    // Files the walk never reached may have copies among those it did.
    if (!collectSizeCandidates(walked, progress, deadline, &result.read))
        markPartial();

    // Sizes largest first, ties by path: the cap below keeps the files that free the
    // most, and the same tree always keeps the same ones.
    std::vector<const DuplicateCandidate*> all;
    all.reserve(walked.size());
    for (const DuplicateCandidate& candidate : walked)
        all.push_back(&candidate);
    std::vector<std::size_t> everyFile(all.size());
    std::iota(everyFile.begin(), everyFile.end(), 0);
    BucketStats sizeStats;
    const auto largestFirst = [&](std::size_t file) { return -all[file]->size; };
    const std::vector<std::vector<std::size_t>> sizeRuns =
        sharedKeyRuns(everyFile, all, largestFirst, &sizeStats);
    platform::emitTrace(platform::TraceLine("clutter.exactdup.size")
                            .add("scope", scope.displayName())
                            .add("files", sizeStats.totalInserts)
                            .add("uniqueSizes", sizeStats.uniqueKeys)
                            .add("candidateGroups", sizeStats.candidateGroups));
    token->throwIfCancelled();

    std::vector<const DuplicateCandidate*> hashed;
    for (const std::size_t file : flatten(sizeRuns))
        hashed.push_back(all[file]);
    if (hashed.size() > limits.maxFilesToHash) {
        hashed.resize(limits.maxFilesToHash);
        platform::emitTrace(platform::TraceLine("clutter.exactdup.cap")
                                .add("reason", "maxFilesToHash")
                                .add("stage", "prefix")
                                .add("hashed", static_cast<std::int64_t>(hashed.size())));
        markPartial();
    }
    const bool cold = mostlyUncached(hashed, *pageCache);
    const DescriptorPlan plan =
        planDescriptors(stageReaders(limits.readers, cold, platform::usableProcessorCount()),
                        scanDescriptorBudget(), heldFileBudget());
    const StageReaders readers = plan.readers;
    const StageReaders warmReaders =
        stageReaders(limits.readers, false, platform::usableProcessorCount());
    StageSlots slots(hashed.size(), plan.held);
    // As many as the stages may hold and read at once, on top of what the process has open.
    reserveDescriptorTable(std::min(hashed.size(), plan.held) + readers.samples +
                           readers.comparisons * kDescriptorsPerComparer + 64);
    const auto passedDeadline = [&](std::string_view stage, std::int64_t count) {
        if (platform::monotonicNow() <= deadline)
            return;
        traceDeadline(stage, count);
        result.truncated = true;
    };

    // The cap may have left the last size with one file: nothing to compare it with.
    std::vector<std::size_t> hashedFiles(hashed.size());
    std::iota(hashedFiles.begin(), hashedFiles.end(), 0);
    const auto sizeOf = [&](std::size_t file) { return hashed[file]->size; };
    const auto stillShared = sharedKeyRuns(hashedFiles, hashed, sizeOf, nullptr);

    // The sample stages' reads in flight are kept by a few threads, two per usable core,
    // each sending its share to the system at once: a read is one block or one head, so
    // a thread for each would spend more on waking up than on reading.
    const std::size_t sampleThreads = std::min<std::size_t>(
        readers.samples, std::max<std::size_t>(1, 2 * platform::usableProcessorCount()));
    // A thread's batch is a descriptor of its own too, within the sample readers' share.
    const std::size_t sampleDepth =
        readers.samples > sampleThreads
            ? std::max<std::size_t>(1, (readers.samples - sampleThreads) / sampleThreads)
            : 1;
    // Reads a stage's files and keeps those whose size and new key another file shares.
    const auto narrow = [&](const std::vector<std::vector<std::size_t>>& runs,
                            std::string_view stage, std::string_view event,
                            std::string_view uniqueName, const auto& plan, const auto& finish,
                            const auto& keyOf) {
        token->throwIfCancelled();
        runStage(flatten(runs), hashed, slots, sampleThreads, sampleDepth, *token, deadline, 50,
                 progress, plan, finish);
        token->throwIfCancelled();
        BucketStats stats;
        auto kept = sharedKeyRuns(
            readFiles(runs, slots), hashed,
            [&](std::size_t file) { return std::pair(hashed[file]->size, keyOf(file)); }, &stats);
        // Only the files that go on keep their descriptors.
        std::vector<char> goOn(hashed.size(), 0);
        for (const auto& run : kept) {
            for (const std::size_t file : run)
                goOn[file] = 1;
        }
        for (const auto& run : runs) {
            for (const std::size_t file : run) {
                if (!goOn[file])
                    slots.held.take(file);
            }
        }
        passedDeadline(stage, stats.totalInserts);
        traceStats(event, stats, uniqueName, "promotedGroups");
        return kept;
    };
    // Gives back what the scan brought into the page cache and did not give back as it
    // read, also when the run ends early.
    const auto giveBack = [&] {
        std::vector<std::size_t> files;
        for (std::size_t file = 0; file < hashed.size(); ++file) {
            const FirstLook& look = slots.looks[file];
            // A file only the sample stages read, past the cache, put nothing there.
            const bool sampledPast =
                slots.reach[file] != StageExtent::whole && readsWholePastCache(look);
            if (!look.uncached.empty() && (!slots.givenBack[file] || look.leftEarly) &&
                slots.reach[file] != StageExtent::none && !sampledPast)
                files.push_back(file);
        }
        std::atomic<std::size_t> next{0};
        platform::concurrentPerform(
            std::min(std::max<std::size_t>(limits.readers, 1), files.size()), [&](std::size_t) {
                for (std::size_t index; (index = next++) < files.size();) {
                    const std::size_t file = files[index];
                    giveBackPages(*hashed[file], *pageCache, slots.looks[file],
                                  extentRanges(slots.reach[file], hashed[file]->size));
                }
            });
    };
    // Files of equal content, by position in the hashed list, each class by path.
    std::vector<std::vector<std::size_t>> classes;
    try {
        // A file of at most 128 KiB is compared whole at once: its sample would be all of
        // it, and a first read of its head would cost about as much.
        // Unless more share the size than one comparison takes: where unrelated files come
        // in a few sizes, a first block sorts most of them out before any is read whole.
        std::vector<std::vector<std::size_t>> toCompare;
        std::vector<std::vector<std::size_t>> toNarrow;
        for (const auto& run : stillShared)
            (hashed[run.front()]->size <= kLargestUnsampledSize &&
                     run.size() <= kMembersPerComparison + 1
                 ? toCompare
                 : toNarrow)
                .push_back(run);
        // What a sample stage keeps of a file it read: the descriptor, for the next stage,
        // and how far the stages reached; whether its key may be used.
        const auto keepSampled = [&](std::size_t file, PlannedStageRead& plan, const auto& read,
                                     StageExtent extent, std::string_view failureEvent,
                                     std::string_view stage) {
            if (read.outcome == StageReadOutcome::read)
                slots.held.keep(file, std::move(plan.fd));
            plan.fd.reset();
            slots.reach[file] = extent;
            if (read.noDescriptor)
                slots.outOfDescriptors.store(true);
            return usable(read, *hashed[file], failureEvent, stage);
        };
        // Files that share their size with more than one comparison's worth of others:
        // where unrelated files come in a few sizes, most part in the first block.
        std::vector<char> crowded(hashed.size(), 0);
        for (const auto& run : toNarrow) {
            for (const std::size_t file : run)
                crowded[file] = run.size() > kMembersPerComparison + 1 ? 1 : 0;
        }
        const auto toSample = narrow(
            toNarrow, "block", "clutter.exactdup.block", "uniqueBlocks",
            [&](std::size_t file) {
                // Out of the cache, a large file's whole head: one trip to the disk costs
                // about as much as a block, and the comparison finds it there. Over cached
                // files a block: most part in it, and each byte more is a copy; so too
                // where many share the size, as most of them are never read again.
                const std::int64_t head =
                    cold && hashed[file]->size > kLargestUnsampledSize && !crowded[file]
                        ? ContentHasher::sampleLength
                        : kSmallFileHead;
                return planHeadRead(*hashed[file], *pageCache, slots.looks[file], &slots.held, head,
                                    cold);
            },
            [&](std::size_t file, PlannedStageRead& plan, std::uint8_t* buffer,
                std::optional<std::int64_t> got) {
                const auto read =
                    finishHeadRead(*hashed[file], slots.looks[file], plan, buffer, got);
                slots.block[file] = read.value;
                return keepSampled(file, plan, read, StageExtent::head,
                                   "clutter.exactdup.blockfail", "block");
            },
            [&](std::size_t file) { return slots.block[file]; });
        // The tail, keyed with the head: files that differ near either end never reach
        // the full read. Of a small file only the last block: most that get this far are
        // copies, read whole next, and a near copy's difference lies anywhere in it.
        const auto sampledRuns = narrow(
            toSample, "prefix", "clutter.exactdup.prefix", "uniquePrefixes",
            [&](std::size_t file) {
                platform::UniqueFd fd = slots.held.take(file);
                const std::int64_t tail = hashed[file]->size <= kLargestUnsampledSize
                                              ? kSmallFileHead
                                              : ContentHasher::sampleLength;
                return planTailRead(*hashed[file], slots.looks[file], &fd, &slots.held, tail);
            },
            [&](std::size_t file, PlannedStageRead& plan, std::uint8_t* buffer,
                std::optional<std::int64_t> got) {
                const auto read =
                    finishTailRead(*hashed[file], slots.looks[file], plan, buffer, got);
                slots.sampled[file] = read.value;
                return keepSampled(file, plan, read, StageExtent::sample,
                                   "clutter.exactdup.prefixfail", "prefix");
            },
            [&](std::size_t file) { return std::pair(slots.block[file], slots.sampled[file]); });
        // The small files' first read is this one: it counts for the sample stages' progress.
        std::vector<char> unsampled(hashed.size(), 0);
        for (const auto& run : toCompare) {
            for (const std::size_t file : run)
                unsampled[file] = 1;
        }
        toCompare.insert(toCompare.end(), sampledRuns.begin(), sampledRuns.end());
        token->throwIfCancelled();
        BucketStats fullStats;
        classes = compareRuns(std::move(toCompare), hashed, slots, *pageCache, readers.comparisons,
                              warmReaders.comparisons, !cold, *token, deadline, progress,
                              std::move(unsampled), fullStats);
        for (std::size_t file = 0; file < hashed.size(); ++file)
            slots.held.take(file);  // of comparisons a cancelled stage never began
        token->throwIfCancelled();
        if (slots.outOfDescriptors.load()) {
            platform::emitTrace(platform::TraceLine("clutter.exactdup.cap")
                                    .add("reason", "descriptors")
                                    .add("stage", "full")
                                    .add("hashed", fullStats.totalInserts));
            markPartial();
        }
        passedDeadline("full", fullStats.totalInserts);
        traceStats("clutter.exactdup.hash", fullStats, "uniqueHashes", "dupGroups");
    } catch (...) {
        giveBack();
        releaseCompareBuffers();
        throw;
    }
    giveBack();
    releaseCompareBuffers();

    token->throwIfCancelled();
    // Members by path, groups by their first member.
    std::vector<std::vector<std::size_t>> ordered;
    for (auto& members : classes) {
        if (members.size() >= 2)
            ordered.push_back(std::move(members));
    }
    std::sort(ordered.begin(), ordered.end(), [&](const auto& a, const auto& b) {
        return hashed[a.front()]->url.path() < hashed[b.front()]->url.path();
    });
    // Written since its bytes were hashed, a file is left out: the digest no longer
    // proves anything of it. One status serves the check and the item.
    std::vector<std::vector<ClutterDuplicateItem>> members(ordered.size());
    std::atomic<std::size_t> nextRun{0};
    platform::concurrentPerform(
        std::min(std::max<std::size_t>(limits.readers, 1), ordered.size()), [&](std::size_t) {
            for (std::size_t index; (index = nextRun++) < ordered.size();) {
                for (const std::size_t file : ordered[index]) {
                    const DuplicateCandidate& candidate = *hashed[file];
                    const auto status = readFileStatus(candidate.url.path());
                    if (!status || !isUnchanged(candidate, *status)) {
                        traceChanged(candidate.url, "group");
                        continue;
                    }
                    if (auto item = makeDuplicateItem(candidate.url, *status))
                        members[index].push_back(std::move(*item));
                }
            }
        });
    std::set<std::string> exactPaths;
    for (std::size_t index = 0; index < ordered.size(); ++index) {
        token->throwIfCancelled();
        if (members[index].size() < 2)
            continue;
        ClutterDuplicateGroup group;
        group.id = platform::Uuid::random();
        group.contentHash = slots.digest[ordered[index].front()];
        group.retainedItemID = retainedDuplicateURL(members[index]);
        group.category = duplicateBucketCategory(members[index]);
        group.kind = ClutterDuplicateKind::exact;
        for (const ClutterDuplicateItem& member : members[index])
            exactPaths.insert(member.url.path());
        group.items = std::move(members[index]);
        result.groups.push_back(std::move(group));
    }
    const std::size_t exactCount = result.groups.size();

    token->throwIfCancelled();
    // Every size that two files share, hashed or not, smallest first, in walk order.
    std::vector<SizeBucket> sizeBuckets;
    for (auto run = sizeRuns.rbegin(); run != sizeRuns.rend(); ++run) {
        std::vector<std::size_t> members = *run;
        std::sort(members.begin(), members.end());
        SizeBucket bucket{all[members.front()]->size, {}};
        for (const std::size_t file : members)
            bucket.second.push_back(all[file]->url);
        sizeBuckets.push_back(std::move(bucket));
    }
    for (ClutterDuplicateGroup& group : makeSuspiciousGroups(sizeBuckets, exactPaths))
        result.groups.push_back(std::move(group));

    std::int64_t reclaimable = 0;
    for (const ClutterDuplicateGroup& group : result.groups)
        reclaimable += group.reclaimableBytes();
    platform::emitTrace(
        platform::TraceLine("clutter.exactdup.scan")
            .add("exact", static_cast<std::int64_t>(exactCount))
            .add("suspicious", static_cast<std::int64_t>(result.groups.size() - exactCount))
            .add("reclaimable", formatByteCount(reclaimable))
            .add("truncated", result.truncated)
            .add("elapsed", clutterDuration(platform::secondsSince(start))));
    return result;
}

std::string ExactDuplicatesScanTask::groupKey(const ClutterDuplicateGroup& group) {
    const std::string hex = platform::toHex(group.contentHash);
    return (group.kind == ClutterDuplicateKind::suspicious ? "s_" : "") + hex.substr(0, 8) + "-" +
           group.id.string();
}

std::vector<ScanItem> ExactDuplicatesScanTask::makeScanItems(
    const std::vector<ClutterDuplicateGroup>& groups) {
    std::vector<const ClutterDuplicateGroup*> ordered;
    for (const ClutterDuplicateGroup& group : groups)
        ordered.push_back(&group);
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto* a, const auto* b) {
        return a->reclaimableBytes() > b->reclaimableBytes();
    });
    const std::string taskName =
        platform::L("clutter.scan_task.exact_duplicates.name", "Exact Duplicates");
    std::vector<ScanItem> items;
    for (const ClutterDuplicateGroup* group : ordered) {
        const std::string key = groupKey(*group);
        const auto emit = [&](const ClutterDuplicateItem& member, bool selected) {
            ScanItem item;
            item.url = member.url;
            item.size = member.size;
            item.linkCount = member.linkCount;
            item.group = taskName;
            item.category = group->category;
            item.subCategory = key;
            item.isDefaultSelected = selected;
            items.push_back(std::move(item));
        };
        if (const auto retained = group->retainedItem())
            emit(*retained, false);
        std::vector<ClutterDuplicateItem> removable = group->removableItems();
        std::stable_sort(removable.begin(), removable.end(),
                         [](const auto& a, const auto& b) { return a.size > b.size; });
        for (const ClutterDuplicateItem& member : removable)
            emit(member, group->kind == ClutterDuplicateKind::exact);
    }
    return items;
}

}  // namespace brivane
