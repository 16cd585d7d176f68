// What the application asks the privileged helper to do, typed: one case per canonical
// command, each with the text values that command line needs.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <variant>

#include "helper/model/performance_privileged_capability.h"

namespace brivane {

// Wraps a variant with one struct per case. The factories build the struct and pass it to op();
// readers use payload(), get() or capability(), and there is no setter. A new case needs its
// struct, a place in Payload, a capability at the matching place, a label table if it has values,
// and a branch in the policy's commandLine().
class PerformancePrivilegedOperation {
  public:
    struct HelperHealthCheck {
        // The variant's comparison needs this operator on each alternative, even one without
        // fields, where two values are equal by definition.
        bool operator==(const HelperHealthCheck&) const = default;
    };
    struct FlushDNS {
        bool operator==(const FlushDNS&) const = default;
    };
    struct PurgeMemoryCache {
        bool operator==(const PurgeMemoryCache&) const = default;
    };
    struct RunPeriodicScript {
        // Any text fits here; the policy narrows it to daily, weekly or monthly.
        std::string script;
        bool operator==(const RunPeriodicScript&) const = default;
    };
    struct ReindexSpotlight {
        std::string volumePath;
        bool operator==(const ReindexSpotlight&) const = default;
    };
    struct ThinLocalSnapshots {
        std::string volumePath;
        // Decimal text and not a number, because it is handed to the tool exactly as written. The
        // policy checks that it is a positive integer that fits 64 bits.
        std::string bytesToPurge;
        std::string urgency;
        bool operator==(const ThinLocalSnapshots&) const = default;
    };
    struct ClearFontCaches {
        bool operator==(const ClearFontCaches&) const = default;
    };
    // Has the same fields as LaunchctlBootstrap but is a type of its own, which is how the
    // variant, get() and the hash tell unloading from loading.
    struct LaunchctlBootout {
        std::string domain;
        std::string plistPath;
        bool operator==(const LaunchctlBootout&) const = default;
    };
    struct LaunchctlBootstrap {
        std::string domain;
        std::string plistPath;
        bool operator==(const LaunchctlBootstrap&) const = default;
    };
    struct RestoreLaunchdItem {
        // Not part of the launchctl command line, which takes the domain and the original path;
        // this value travels in the operation alone.
        std::string backupPath;
        std::string originalPath;
        std::string domain;
        bool operator==(const RestoreLaunchdItem&) const = default;
    };
    struct DumpBTM {
        bool operator==(const DumpBTM&) const = default;
    };

    // In declaration order: the index plus one is the capability.
    using Payload = std::variant<HelperHealthCheck, FlushDNS, PurgeMemoryCache, RunPeriodicScript,
                                 ReindexSpotlight, ThinLocalSnapshots, ClearFontCaches,
                                 LaunchctlBootout, LaunchctlBootstrap, RestoreLaunchdItem, DumpBTM>;

    // Accepts any values. Paths, domains and numbers are checked later, by
    // PerformancePrivilegedOperationPolicy::validate().
    explicit PerformancePrivilegedOperation(Payload payload) : payload_(std::move(payload)) {}

    static PerformancePrivilegedOperation helperHealthCheck() { return op(HelperHealthCheck{}); }
    static PerformancePrivilegedOperation flushDNS() { return op(FlushDNS{}); }
    static PerformancePrivilegedOperation purgeMemoryCache() { return op(PurgeMemoryCache{}); }
    static PerformancePrivilegedOperation runPeriodicScript(std::string script) {
        return op(RunPeriodicScript{std::move(script)});
    }
    static PerformancePrivilegedOperation reindexSpotlight(std::string volumePath) {
        return op(ReindexSpotlight{std::move(volumePath)});
    }
    static PerformancePrivilegedOperation thinLocalSnapshots(std::string volumePath,
                                                             std::string bytesToPurge,
                                                             std::string urgency) {
        // All three are plain strings, so a swapped pair would compile; keep the order of the
        // struct's members.
        return op(
            ThinLocalSnapshots{std::move(volumePath), std::move(bytesToPurge), std::move(urgency)});
    }
    static PerformancePrivilegedOperation clearFontCaches() { return op(ClearFontCaches{}); }
    static PerformancePrivilegedOperation launchctlBootout(std::string domain,
                                                           std::string plistPath) {
        return op(LaunchctlBootout{std::move(domain), std::move(plistPath)});
    }
    static PerformancePrivilegedOperation launchctlBootstrap(std::string domain,
                                                             std::string plistPath) {
        return op(LaunchctlBootstrap{std::move(domain), std::move(plistPath)});
    }
    static PerformancePrivilegedOperation restoreLaunchdItem(std::string backupPath,
                                                             std::string originalPath,
                                                             std::string domain) {
        // The domain comes last here but first in the bootout and bootstrap factories, and the
        // compiler cannot notice a mix-up.
        return op(
            RestoreLaunchdItem{std::move(backupPath), std::move(originalPath), std::move(domain)});
    }
    static PerformancePrivilegedOperation dumpBTM() { return op(DumpBTM{}); }

    const Payload& payload() const { return payload_; }
    // The case's values, or nullptr when the operation is another case.
    template <typename Case>
    const Case* get() const {
        // Points into this object, so the pointer must not outlive the operation or be taken from
        // a temporary.
        return std::get_if<Case>(&payload_);
    }

    PerformancePrivilegedCapability capability() const {
        // The one added skips `invalid`, which holds 0: RunPeriodicScript sits at index 3 and
        // gives 4, runPeriodicScript.
        return static_cast<PerformancePrivilegedCapability>(payload_.index() + 1);
    }

    // The case name, then its values in parentheses as `label: "value"` pairs separated
    // by ", " (values quoted and escaped); a case without values is its bare name:
    // reindexSpotlight(volumePath: "/"), flushDNS.
    std::string description() const;

    bool operator==(const PerformancePrivilegedOperation&) const = default;

  private:
    // The case struct converts to Payload at the call, where its type picks the alternative.
    static PerformancePrivilegedOperation op(Payload payload) {
        return PerformancePrivilegedOperation(std::move(payload));
    }

    Payload payload_;
};

}  // namespace brivane

template <>
struct std::hash<brivane::PerformancePrivilegedOperation> {
    std::size_t operator()(const brivane::PerformancePrivilegedOperation& operation) const noexcept;
};
