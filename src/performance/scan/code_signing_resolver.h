// The developer behind an application or executable: its signing team identifier and the
// developer's name, read from the display of the system's codesign tool. Lookups go
// through a bounded process-wide cache, so a scan runs the tool once per path.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/process/process_runner.h"

namespace brivane {

class SigningInfoCache;

class CodeSigningResolver {
  public:
    // Always holds at least one of the two fields.
    struct Info {
        // As the tool prints it.
        std::optional<std::string> teamIdentifier;
        // From the first signing-certificate name with a recognised prefix.
        std::optional<std::string> developerName;

        bool operator==(const Info&) const = default;
    };

    static constexpr std::chrono::milliseconds kDefaultTimeout{2000};
    // Between asking a stuck tool to stop and killing it.
    static constexpr std::chrono::milliseconds kDefaultTerminationGrace{1000};

    // The product's resolver: the shared cache and the default process runner.
    CodeSigningResolver();
    CodeSigningResolver(platform::ProcessRunner& runner, SigningInfoCache& cache,
                        std::chrono::milliseconds timeout = kDefaultTimeout,
                        std::chrono::milliseconds terminationGrace = kDefaultTerminationGrace);

    // The cached lookup. The path text is the key as given; a cached "nothing" is
    // answered without running the tool again. A miss blocks for up to the time-out, so
    // never call it on the main thread.
    std::optional<Info> info(const std::string& path) const;

    // The same question without the cache: runs codesign -dv on the path. Absent when
    // the tool is missing, the path is not absolute or does not exist, the tool cannot
    // start or outlives its time-out, or its display is not UTF-8.
    std::optional<Info> runCodesign(const std::string& path) const;

    // The tool's display text to what it says; absent when it names neither field.
    static std::optional<Info> parseCodesignOutput(std::string_view text);

    // The developer's name from a certificate name with its prefix removed, without a
    // trailing team identifier in parentheses.
    static std::optional<std::string> developerName(std::string_view authority);

  private:
    platform::ProcessRunner& runner_;
    SigningInfoCache& cache_;
    std::chrono::milliseconds timeout_;
    std::chrono::milliseconds terminationGrace_;
};

// An entry without a value records that the path was looked at and yielded nothing.
struct SigningInfoCacheEntry {
    std::optional<CodeSigningResolver::Info> value;

    bool operator==(const SigningInfoCacheEntry&) const = default;
};

// Path to signing information, bounded by random eviction so nothing tracks use order.
// Entries never expire. Every access takes the lock; the tool never runs under it.
class SigningInfoCache {
  public:
    static constexpr std::size_t kDefaultCapacity = 256;

    explicit SigningInfoCache(std::size_t capacity = kDefaultCapacity);
    SigningInfoCache(const SigningInfoCache&) = delete;
    SigningInfoCache& operator=(const SigningInfoCache&) = delete;

    // The process-wide cache, created empty on first use and never cleared.
    static SigningInfoCache& shared();

    std::optional<SigningInfoCacheEntry> lookup(const std::string& path) const;

    // Records the entry. A full cache first drops one entry chosen uniformly at random,
    // even when the path is already present.
    void store(const std::string& path, std::optional<CodeSigningResolver::Info> value);

    std::size_t count() const;
    std::size_t capacity() const { return capacity_; }

  private:
    mutable std::mutex lock_;
    std::unordered_map<std::string, SigningInfoCacheEntry> storage_;
    std::size_t capacity_;
};

}  // namespace brivane

template <>
struct std::hash<brivane::CodeSigningResolver::Info> {
    std::size_t operator()(const brivane::CodeSigningResolver::Info& info) const noexcept;
};
