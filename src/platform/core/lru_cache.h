// A cache of values by key for any thread: it keeps at most a number of entries and a
// total cost, and drops the least recently used entry first. Reading an entry makes it
// the most recent. An entry whose cost alone passes the cost limit is never kept, since
// storing it would empty the cache and then drop it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace brivane::platform {

template <class Key, class Value, class Hash = std::hash<Key>, class Equal = std::equal_to<Key>>
class LruCache {
  public:
    // A limit of 0 is no limit.
    explicit LruCache(std::size_t countLimit = 0, std::uint64_t costLimit = 0)
        : countLimit_(countLimit), costLimit_(costLimit) {}
    LruCache(const LruCache&) = delete;
    LruCache& operator=(const LruCache&) = delete;

    // A copy of the value, which becomes the most recent entry; none on a miss.
    std::optional<Value> get(const Key& key) {
        std::lock_guard lock(mutex_);
        const auto found = index_.find(key);
        if (found == index_.end())
            return std::nullopt;
        entries_.splice(entries_.begin(), entries_, found->second);
        return found->second->value;
    }

    // Whether the key is held, leaving the order as it is.
    bool contains(const Key& key) const {
        std::lock_guard lock(mutex_);
        return index_.count(key) != 0;
    }

    // Stores or replaces the value as the most recent entry, then drops the oldest until
    // both limits hold. False, with any old value under the key removed, when `cost`
    // alone passes the cost limit.
    bool put(const Key& key, Value value, std::uint64_t cost = 0) {
        std::vector<Value> dropped;  // destroyed after the lock is released
        std::lock_guard lock(mutex_);
        if (const auto found = index_.find(key); found != index_.end())
            dropped.push_back(take(found));
        if (costLimit_ != 0 && cost > costLimit_)
            return false;
        entries_.push_front(Entry{key, std::move(value), cost});
        index_.emplace(key, entries_.begin());
        totalCost_ += cost;
        trim(dropped);
        return true;
    }

    void remove(const Key& key) {
        std::optional<Value> dropped;
        std::lock_guard lock(mutex_);
        if (const auto found = index_.find(key); found != index_.end())
            dropped = take(found);
    }

    void clear() {
        std::list<Entry> dropped;
        std::lock_guard lock(mutex_);
        index_.clear();
        dropped.swap(entries_);
        totalCost_ = 0;
    }

    // Lowering a limit drops the oldest entries at once.
    void setCountLimit(std::size_t limit) {
        std::vector<Value> dropped;
        std::lock_guard lock(mutex_);
        countLimit_ = limit;
        trim(dropped);
    }
    void setCostLimit(std::uint64_t limit) {
        std::vector<Value> dropped;
        std::lock_guard lock(mutex_);
        costLimit_ = limit;
        trim(dropped);
    }

    std::size_t count() const {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }
    std::uint64_t totalCost() const {
        std::lock_guard lock(mutex_);
        return totalCost_;
    }
    std::size_t countLimit() const {
        std::lock_guard lock(mutex_);
        return countLimit_;
    }
    std::uint64_t costLimit() const {
        std::lock_guard lock(mutex_);
        return costLimit_;
    }
    // The keys from the most to the least recent.
    std::vector<Key> keysByRecency() const {
        std::lock_guard lock(mutex_);
        std::vector<Key> keys;
        keys.reserve(entries_.size());
        for (const Entry& entry : entries_)
            keys.push_back(entry.key);
        return keys;
    }

  private:
    struct Entry {
        Key key;
        Value value;
        std::uint64_t cost = 0;
    };
    using Iterator = typename std::list<Entry>::iterator;

    Value take(typename std::unordered_map<Key, Iterator, Hash, Equal>::iterator found) {
        const Iterator entry = found->second;
        Value value = std::move(entry->value);
        totalCost_ -= entry->cost;
        index_.erase(found);
        entries_.erase(entry);
        return value;
    }

    void trim(std::vector<Value>& dropped) {
        while (!entries_.empty() && ((countLimit_ != 0 && entries_.size() > countLimit_) ||
                                     (costLimit_ != 0 && totalCost_ > costLimit_))) {
            dropped.push_back(take(index_.find(entries_.back().key)));
        }
    }

    mutable std::mutex mutex_;
    std::list<Entry> entries_;  // the most recent first
    std::unordered_map<Key, Iterator, Hash, Equal> index_;
    std::size_t countLimit_ = 0;
    std::uint64_t costLimit_ = 0;
    std::uint64_t totalCost_ = 0;
};

}  // namespace brivane::platform
