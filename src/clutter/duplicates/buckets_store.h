// Thread-safe buckets of file URLs by a key, filled by the stages of the duplicate
// search: sizes from the walk, hash keys from the hashing workers. A bucket of two or
// more files is a candidate group for the next stage.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/core/file_url.h"

namespace brivane {

struct BucketStats {
    std::int64_t uniqueKeys = 0;
    std::int64_t totalInserts = 0;
    std::int64_t candidateGroups = 0;  // buckets of at least two URLs
    bool operator==(const BucketStats&) const = default;
};

// Buckets keep the URLs in the order their inserts took the lock, repeats included.
// The candidate buckets come in ascending key order, so every reader sees one order.
template <typename Key>
class BucketsStore {
  public:
    using Bucket = std::pair<Key, std::vector<platform::FileURL>>;

    void insert(platform::FileURL url, Key key) {
        std::lock_guard lock(lock_);
        buckets_[std::move(key)].push_back(std::move(url));
        ++totalInserts_;
    }

    BucketStats stats() const {
        std::lock_guard lock(lock_);
        BucketStats stats;
        stats.uniqueKeys = static_cast<std::int64_t>(buckets_.size());
        stats.totalInserts = totalInserts_;
        for (const auto& [key, urls] : buckets_) {
            if (urls.size() >= 2)
                ++stats.candidateGroups;
        }
        return stats;
    }

    // Copies: later inserts do not change a list already returned.
    std::vector<Bucket> candidateBuckets() const {
        std::lock_guard lock(lock_);
        std::vector<Bucket> result;
        for (const auto& [key, urls] : buckets_) {
            if (urls.size() >= 2)
                result.emplace_back(key, urls);
        }
        return result;
    }

  private:
    mutable std::mutex lock_;
    std::map<Key, std::vector<platform::FileURL>> buckets_;
    std::int64_t totalInserts_ = 0;
};

// Files by size in bytes.
class SizeBucketsStore : public BucketsStore<std::int64_t> {};

// Files by a byte key: a content digest, possibly with more bytes appended.
class FileHashBucketsStore : public BucketsStore<std::vector<std::uint8_t>> {};

}  // namespace brivane
