// Names the application or vendor behind a launchd item, through a ladder of evidence of
// falling confidence: the owner rules shipped with the application, an application
// bundle around the item's program, well-known vendor labels, and the code signature of
// the bare program. Also the titles the performance screens show for such items.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helper/model/performance_ownership.h"
#include "performance/scan/code_signing_resolver.h"
#include "performance/scan/launchd_plist_info.h"
#include "platform/core/bundle.h"

namespace brivane {

class LaunchdOwnershipResolver {
  public:
    // How sure each rung of the ladder is.
    static constexpr double kOwnerRuleConfidence = 0.9;
    static constexpr double kContainingAppConfidence = 0.86;
    static constexpr double kWellKnownLabelConfidence = 0.58;
    static constexpr double kSignedProgramConfidence = 0.45;

    // The process-wide resolver: the main bundle's owner rules and the shared signing
    // cache. Created on first use.
    static const LaunchdOwnershipResolver& shared();

    // Reads its owner rules from `bundle` on the first rule match, once.
    LaunchdOwnershipResolver(platform::Bundle bundle, const CodeSigningResolver& signing);
    ~LaunchdOwnershipResolver();
    LaunchdOwnershipResolver(const LaunchdOwnershipResolver&) = delete;
    LaunchdOwnershipResolver& operator=(const LaunchdOwnershipResolver&) = delete;

    // The first rung that applies, or none. May run the signing tool, so it can block
    // for seconds: never call it on the main thread.
    std::optional<PerformanceOwnership> resolve(const LaunchdPlistInfo& info) const;

    // The regional vendor's name for the label, else the owner's name, else a name made
    // from the label, else the plist's file name, else the label itself.
    static std::string displayTitle(const LaunchdPlistInfo& info,
                                    const std::optional<PerformanceOwnership>& owner);

    // The regional vendor table: a display name for labels of well-known vendors whose
    // items carry no readable name.
    static std::optional<std::string> vendorDisplayName(std::string_view label);

    // The application named by the first owner rule that matches the plist path.
    std::optional<std::string> appName(std::string_view plistPath) const;

    // "<name>.app" in /Applications, /System/Applications or ~/Applications, the first
    // that has it.
    static std::optional<std::string> appPath(std::string_view appName);

    // The outermost ".app" folder in the path, as text; none when there is none.
    static std::optional<std::string> appBundlePath(std::string_view path);

    // The bundle's display name or name, localized first; else the name the file system
    // shows for the path.
    static std::optional<std::string> bundleDisplayName(const std::string& path);

    // A vendor recognised in a name ("Google", "Microsoft", ...).
    static std::optional<std::string> vendorName(std::string_view name);

    // The name of a well-known service the label belongs to ("Google Update Service").
    static std::optional<std::string> serviceDisplayName(std::string_view label);

    // A readable name from a reverse-domain label: "com.example.sync-agent" gives
    // "Example Sync-agent".
    static std::optional<std::string> fallbackDisplayName(std::string_view label);

  private:
    struct AppFileRule;

    const std::vector<AppFileRule>& rules() const;

    std::optional<PerformanceOwnership> ownerFromRule(const LaunchdPlistInfo& info) const;
    std::optional<PerformanceOwnership> ownerFromContainingApp(const LaunchdPlistInfo& info) const;
    std::optional<PerformanceOwnership> ownerFromLabel(const LaunchdPlistInfo& info) const;
    std::optional<PerformanceOwnership> ownerFromSignedProgram(const LaunchdPlistInfo& info) const;
    // The owner an application name points at, with its bundle's signing where it is installed.
    PerformanceOwnership ownerOfNamedApp(const std::string& name, double confidence) const;

    platform::Bundle bundle_;
    const CodeSigningResolver& signing_;
    mutable std::once_flag rulesLoaded_;
    mutable std::unique_ptr<std::vector<AppFileRule>> rules_;
};

}  // namespace brivane
