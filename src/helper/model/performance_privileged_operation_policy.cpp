/*
 * Maps privileged operations to the command lines they stand for and refuses requests that differ.
 * commandLine() gives the tool and arguments of an operation: canonicalRequest() fills a request
 * from it, and validate() compares a request with it before checking the values. request() goes
 * the other way, from a plan's path and arguments to a typed operation, and rollbackRequest()
 * builds a restore from a backup manifest. Refusals are thrown as
 * PerformancePrivilegedPolicyError, so a check that returns has passed. Path checks compare text
 * after a leading tilde has been expanded.
 */
#include "helper/model/performance_privileged_operation_policy.h"

#include <array>
#include <charconv>
#include <type_traits>

#include "helper/model/debug_text.h"
#include "helper/model/performance_tool_paths.h"
#include "platform/core/locations.h"

namespace brivane {

namespace {

using Policy = PerformancePrivilegedOperationPolicy;
using Op = PerformancePrivilegedOperation;
using PolicyError = PerformancePrivilegedPolicyError;

// The whole text has to equal one of these, case included: "Daily" is refused.
constexpr std::array<std::string_view, 3> kPeriodicScripts = {"daily", "weekly", "monthly"};

// Only the ten ASCII digits, and at least one: other scripts' digits, signs and empty
// text are refused, so the text the tool gets is the number that was checked.
bool isAsciiDigits(std::string_view text) {
    if (text.empty())
        return false;
    for (const char c : text) {
        // A plain range comparison depends on no locale and copes with negative char values, which
        // std::isdigit does not.
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

using Tools = PerformanceToolPaths;

// Commands are built and checked with paths that both come through here, so the two sides compare
// the same mapped form. A bare constant on one side would stop matching wherever the mapping
// changes a path.
std::string tool(std::string_view absolutePath) {
    return platform::systemPath(absolutePath);
}

// A home folder the user places may be looked for in: absolute, never "/" (which would
// make every system folder a user's), without a trailing slash.
std::optional<std::string> usableHome(const std::optional<std::string>& home) {
    // Emptiness is tested before front(), which needs at least one character.
    if (!home || home->empty() || home->front() != '/')
        return std::nullopt;
    std::string path = *home;
    // The size test leaves the last character standing, so "//" shrinks to "/" and is refused
    // below, while "/Users/a//" becomes "/Users/a".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path == "/")
        return std::nullopt;
    return path;
}

// The text after "<home>/" when the path lies in the user's home folder; no value
// otherwise, and always without a home.
std::optional<std::string_view> textBelowHome(std::string_view path,
                                              const std::optional<std::string>& home) {
    const auto folder = usableHome(home);
    // The added slash makes the match end at a whole folder name: with the home /Users/a, neither
    // /Users/ab/x nor /Users/a itself lies below it.
    if (!folder || !path.starts_with(*folder + "/"))
        return std::nullopt;
    // A view into the caller's text and not a copy, so that text must stay alive while the result
    // is used. With the home /Users/a, /Users/a/Library/x gives Library/x.
    return path.substr(folder->size() + 1);
}

// Restricts the system domain alone; with another domain any path gets through here. The location
// test looks just at the start of the text, so the caller must already have expanded the tilde and
// refused "..", as validate() does by calling requireSafeLaunchdPath() first.
void requireSystemDomainLocation(std::string_view domain, std::string_view expandedPath,
                                 std::string_view refusal) {
    if (domain == Policy::systemDomain && !Policy::isSystemLaunchdLocation(expandedPath))
        throw PolicyError::unsafePath(std::string(refusal));
}

constexpr std::string_view kUserPlistIntoSystem =
    "Refusing to load a user-writable plist into the system domain.";
constexpr std::string_view kSystemTargetFromUserPlist =
    "Refusing to take a system-domain target from a user-writable plist.";

// Unlike requirePositiveInteger(), this accepts 0.
void requireNumericUrgency(std::string_view urgency) {
    if (!isAsciiDigits(urgency))
        throw PolicyError::invalidArguments("Purge urgency must be numeric.");
}

// A NUL byte would end the text where the system call reads it, so the path acted on
// would not be the one checked.
void requireNoNulBytes(const PerformanceCommandRequest& request) {
    // The command path needs no such search, because validate() has matched it with the canonical
    // path by then.
    for (const std::string& argument : request.arguments) {
        if (argument.find('\0') != std::string::npos)
            throw PolicyError::invalidArguments("Unexpected arguments " +
                                                debugList(request.arguments) + ".");
    }
}

// Carries over the plan's own path and arguments instead of rebuilding them, so request() has to
// match them with the operation first. The command path is dereferenced without a test: a plan
// without one must have been refused before this call.
PerformanceCommandRequest makeRequest(Op operation, const PerformanceActionPlan& plan,
                                      std::optional<platform::Uuid> auditID,
                                      std::optional<platform::Uuid> backupID) {
    return PerformanceCommandRequest{platform::Uuid::random(),
                                     std::move(operation),
                                     *plan.commandPath(),
                                     plan.arguments(),
                                     plan.requiresAdminAuthorization(),
                                     auditID,
                                     backupID};
}

}  // namespace

std::string Policy::startupVolumePath() {
    return platform::systemPath("/");
}
std::string Policy::volumesFolderPath() {
    return platform::systemPath("/Volumes");
}
std::string Policy::systemLaunchAgentsPath() {
    return platform::systemPath("/Library/LaunchAgents");
}
std::string Policy::systemLaunchDaemonsPath() {
    return platform::systemPath("/Library/LaunchDaemons");
}

std::string Policy::expandingTilde(std::string_view path) {
    return expandingTilde(path, platform::homeDirectory());
}

std::string Policy::expandingTilde(std::string_view path,
                                   const std::optional<std::string>& userHome) {
    // Only the user's own home: "~name/..." stays as written, and so is refused.
    const auto home = usableHome(userHome);
    // Without a usable home the text comes back unchanged, and a leading tilde then matches none
    // of the allowed folders.
    if (!home || !(path == "~" || path.starts_with("~/")))
        return std::string(path);
    // Drops just the tilde and keeps the slash: with the home /Users/a, "~/Library/x" becomes
    // "/Users/a/Library/x" and "~" becomes "/Users/a".
    return *home + std::string(path.substr(1));
}

bool Policy::isSystemLaunchdLocation(std::string_view expandedPath) {
    // The closing slash demands something below the folder itself, so a sibling such as
    // /Library/LaunchDaemonsOld/x.plist does not match.
    return expandedPath.starts_with(systemLaunchDaemonsPath() + "/") ||
           expandedPath.starts_with(systemLaunchAgentsPath() + "/");
}

// Picks the branch at compile time from the type the variant holds. Each argument is its own
// string, so a path with spaces stays one argument. The last branch is a plain else that stands
// for DumpBTM: a case added to the variant needs a branch ahead of it, or it would produce the
// sfltool command.
PerformanceCommandLine Policy::commandLine(const PerformancePrivilegedOperation& operation) {
    return std::visit(
        [](const auto& value) -> PerformanceCommandLine {
            using Case = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Case, Op::HelperHealthCheck>)
                return {tool(Tools::trueTool), {}};
            else if constexpr (std::is_same_v<Case, Op::FlushDNS>)
                return {tool(Tools::dscacheutil), {"-flushcache"}};
            else if constexpr (std::is_same_v<Case, Op::PurgeMemoryCache>)
                return {tool(Tools::purge), {}};
            else if constexpr (std::is_same_v<Case, Op::RunPeriodicScript>)
                return {tool(Tools::periodic), {value.script}};
            else if constexpr (std::is_same_v<Case, Op::ReindexSpotlight>)
                return {tool(Tools::mdutil), {"-E", value.volumePath}};
            else if constexpr (std::is_same_v<Case, Op::ThinLocalSnapshots>)
                return {
                    // The values follow the subcommand as volume, bytes and urgency, the positions
                    // 1 to 3 that request() reads them from.
                    tool(Tools::tmutil),
                    {"thinlocalsnapshots", value.volumePath, value.bytesToPurge, value.urgency}};
            else if constexpr (std::is_same_v<Case, Op::ClearFontCaches>)
                return {tool(Tools::atsutil), {"databases", "-remove"}};
            else if constexpr (std::is_same_v<Case, Op::LaunchctlBootout>)
                return {tool(Tools::launchctl), {"bootout", value.domain, value.plistPath}};
            else if constexpr (std::is_same_v<Case, Op::LaunchctlBootstrap>)
                return {tool(Tools::launchctl), {"bootstrap", value.domain, value.plistPath}};
            else if constexpr (std::is_same_v<Case, Op::RestoreLaunchdItem>)
                return {tool(Tools::launchctl), {"bootstrap", value.domain, value.originalPath}};
            else
                return {tool(Tools::sfltool), {"dumpbtm"}};
        },
        operation.payload());
}

// The request agrees with commandLine() by construction, but its values are not checked here: a
// refused path or domain shows up in validate(). It asks for no admin authorization and carries no
// audit or backup id.
PerformanceCommandRequest Policy::canonicalRequest(PerformancePrivilegedOperation operation) {
    // Has to come before the operation is moved into the request, since afterwards its texts could
    // be gone.
    PerformanceCommandLine line = commandLine(operation);
    return PerformanceCommandRequest{platform::Uuid::random(),
                                     std::move(operation),
                                     std::move(line.executablePath),
                                     std::move(line.arguments),
                                     false,
                                     std::nullopt,
                                     std::nullopt};
}

void Policy::validate(const PerformanceCommandRequest& request) {
    validate(request, platform::homeDirectory());
}

// Compares first and checks values second. Once the arguments equal the canonical ones, which are
// built from the operation's fields, checking a field also covers the argument made from it. At
// most one branch runs, because get() gives nullptr for the other cases; operations without values
// have a fixed command line and need no branch. The home decides whose folders count as the
// user's.
void Policy::validate(const PerformanceCommandRequest& request,
                      const std::optional<std::string>& userHome) {
    const PerformanceCommandLine canonical = commandLine(request.operation);
    require(request.commandPath, canonical.executablePath);
    require(request.arguments, canonical.arguments);
    requireNoNulBytes(request);

    const Op& operation = request.operation;
    if (const auto* periodic = operation.get<Op::RunPeriodicScript>()) {
        requireSafePeriodicScript(periodic->script);
    } else if (const auto* reindex = operation.get<Op::ReindexSpotlight>()) {
        requireSafeVolumePath(reindex->volumePath);
    } else if (const auto* thin = operation.get<Op::ThinLocalSnapshots>()) {
        requireSafeVolumePath(thin->volumePath);
        requirePositiveInteger(thin->bytesToPurge, "Purge amount");
        requireNumericUrgency(thin->urgency);
    } else if (const auto* bootout = operation.get<Op::LaunchctlBootout>()) {
        // Domain and path are checked one by one before the last call ties them together. A plist
        // in the user's own LaunchAgents folder passes with a gui domain and is refused with the
        // system domain.
        requireSafeLaunchdDomain(bootout->domain);
        requireSafeLaunchdPath(bootout->plistPath, userHome);
        // launchctl reads the label to boot out from the file: a file a user can write
        // would let them name any system service.
        requireSystemDomainLocation(bootout->domain, expandingTilde(bootout->plistPath, userHome),
                                    kSystemTargetFromUserPlist);
    } else if (const auto* bootstrap = operation.get<Op::LaunchctlBootstrap>()) {
        requireSafeLaunchdDomain(bootstrap->domain);
        requireSafeLaunchdPath(bootstrap->plistPath, userHome);
        // Jobs of the system domain can run as root, so their plist has to lie in one of the two
        // system folders.
        requireSystemDomainLocation(bootstrap->domain,
                                    expandingTilde(bootstrap->plistPath, userHome),
                                    kUserPlistIntoSystem);
    } else if (const auto* restore = operation.get<Op::RestoreLaunchdItem>()) {
        requireSafeLaunchdDomain(restore->domain);
        requireSafeBackupPath(restore->backupPath, userHome);
        requireSafeLaunchdPath(restore->originalPath, userHome);
        // Ties the original path to the domain because that is the file launchctl loads; the
        // backup path has its own, narrower folder rule.
        requireSystemDomainLocation(
            restore->domain, expandingTilde(restore->originalPath, userHome), kUserPlistIntoSystem);
    }
}

// Compares exact text without normalising, so another spelling of the same tool path, such as one
// with a doubled slash, is refused.
void Policy::require(std::string_view path, std::string_view expectedPath) {
    if (path != expectedPath)
        throw PolicyError::invalidCommand("Unexpected command path " + std::string(path) + ".");
}

void Policy::require(const std::vector<std::string>& arguments,
                     const std::vector<std::string>& expectedArguments) {
    // Number, order and text must all agree; an empty expected list means that no argument is
    // allowed.
    if (arguments != expectedArguments)
        throw PolicyError::invalidArguments("Unexpected arguments " + debugList(arguments) + ".");
}

void Policy::requireSafePeriodicScript(std::string_view script) {
    for (const std::string_view allowed : kPeriodicScripts) {
        if (script == allowed)
            return;
    }
    throw PolicyError::invalidArguments("periodic script must be daily, weekly, or monthly.");
}

void Policy::requireSafeVolumePath(std::string_view path) {
    // The startup volume must match as a whole, while other volumes need the folder with its
    // slash, so "/Volumes" alone is refused.
    if (path != startupVolumePath() && !path.starts_with(volumesFolderPath() + "/"))
        throw PolicyError::unsafePath("Volume path must be / or under /Volumes.");
    // Catches what the prefix test lets through, such as "/Volumes/../etc". The two dots count
    // anywhere, so a volume called "Disk..old" is refused as well.
    if (path.find("..") != std::string_view::npos)
        throw PolicyError::unsafePath("Volume path must not contain parent traversal.");
}

void Policy::requirePositiveInteger(std::string_view value, std::string_view name) {
    const auto refuse = [&] {
        return PolicyError::invalidArguments(std::string(name) + " must be a positive integer.");
    };
    // Comes before the conversion because std::from_chars would accept a minus sign and could stop
    // early at a stray character.
    if (!isAsciiDigits(value))
        throw refuse();
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    // After the digit test this is left with overflow and zero: 9223372036854775808 is one above
    // the 64-bit maximum and reports an error, while "0" and "000" fail the comparison with 1.
    if (error != std::errc() || end != value.data() + value.size() || number < 1)
        throw refuse();
}

void Policy::requireSafeLaunchdDomain(std::string_view domain) {
    if (domain == systemDomain)
        return;
    if (domain.starts_with(guiDomainPrefix)) {
        // A bare prefix without a number is refused too, since isAsciiDigits() rejects empty text.
        if (!isAsciiDigits(domain.substr(guiDomainPrefix.size())))
            throw PolicyError::invalidArguments("Launchd gui domain must include a numeric uid.");
        return;
    }
    throw PolicyError::invalidArguments("Launchd domain must be system or gui/<uid>.");
}

// The form that request() and rollbackRequest() use; validate() passes the home it was given
// instead.
void Policy::requireSafeLaunchdPath(std::string_view path) {
    requireSafeLaunchdPath(path, platform::homeDirectory());
}

void Policy::requireSafeLaunchdPath(std::string_view path,
                                    const std::optional<std::string>& userHome) {
    // Kept in a local because the views taken below point into it.
    const std::string expanded = expandingTilde(path, userHome);
    bool allowed = isSystemLaunchdLocation(expanded);
    // Without a usable home there is no value here, and the system folders are the only ones left.
    // Those allow a plist at any depth.
    if (const auto belowHome = textBelowHome(expanded, userHome); !allowed && belowHome) {
        if (belowHome->starts_with(userDisabledItemsFolder)) {
            // The user's own disabled-items storage, at any depth.
            allowed = true;
        } else if (belowHome->starts_with(userLaunchAgentsFolder)) {
            // One file directly inside the user's own LaunchAgents folder.
            const std::string_view file = belowHome->substr(userLaunchAgentsFolder.size());
            // "x.plist" is allowed; "sub/x.plist" and an empty name are not.
            allowed = !file.empty() && file.find('/') == std::string_view::npos;
        }
    }
    if (!allowed)
        throw PolicyError::unsafePath(
            "Launchd plist must be under an allowed LaunchAgents or LaunchDaemons directory.");
    // Needed after the folder test, which compares only the start of the text: a path could begin
    // in an allowed folder and leave it again through "..". A file name such as "a..b.plist" is
    // refused for the same two dots.
    if (!expanded.ends_with(".plist") || expanded.find("..") != std::string_view::npos)
        throw PolicyError::unsafePath(
            "Launchd plist path must be a plist without parent traversal.");
}

// Narrower than requireSafeLaunchdPath(): neither the system folders nor LaunchAgents count, and
// without a usable home every path is refused.
void Policy::requireSafeBackupPath(std::string_view path,
                                   const std::optional<std::string>& userHome) {
    const std::string expanded = expandingTilde(path, userHome);
    bool allowed = false;
    if (const auto belowHome = textBelowHome(expanded, userHome);
        belowHome && belowHome->starts_with(userDisabledItemsFolder)) {
        // Exactly one backup folder and one file name, neither empty.
        const std::string_view rest = belowHome->substr(userDisabledItemsFolder.size());
        const std::size_t slash = rest.find('/');
        // For "A/b.plist" the slash is at 1, 2 is below the length 9, and no second slash follows,
        // so it is allowed. "b.plist" has no slash, "/b.plist" has it at 0, "A/" has nothing after
        // it, and "A/B/b.plist" has one too many.
        allowed = slash != std::string_view::npos && slash > 0 && slash + 1 < rest.size() &&
                  rest.find('/', slash + 1) == std::string_view::npos;
    }
    if (!allowed)
        throw PolicyError::unsafePath("Backup plist must be under Brivane disabled-items storage.");
    if (!expanded.ends_with(".plist") || expanded.find("..") != std::string_view::npos)
        throw PolicyError::unsafePath(
            "Backup plist path must be a plist without parent traversal.");
}

// Each supported action matches the tool first, then the shape of the arguments, and then turns
// the remaining arguments into the operation's values. The ids are passed on unchanged.
PerformanceCommandRequest Policy::request(const PerformanceActionPlan& plan,
                                          std::optional<platform::Uuid> auditID,
                                          std::optional<platform::Uuid> backupID) {
    // Covers the dereference just below and the one in makeRequest().
    if (!plan.commandPath())
        throw PolicyError::invalidCommand("Missing command path.");
    const std::string& path = *plan.commandPath();
    const std::vector<std::string>& arguments = plan.arguments();

    switch (plan.action()) {
        case PerformanceActionKind::runMaintenance:
            require(path, tool(Tools::periodic));
            // The count comes before any indexing, here and in the cases below, because reading
            // past the end of a vector is undefined.
            if (arguments.size() != 1)
                throw PolicyError::invalidArguments(
                    "periodic requires exactly one script argument.");
            requireSafePeriodicScript(arguments[0]);
            return makeRequest(Op::runPeriodicScript(arguments[0]), plan, auditID, backupID);
        case PerformanceActionKind::flushDNS:
            require(path, tool(Tools::dscacheutil));
            require(arguments, {"-flushcache"});
            return makeRequest(Op::flushDNS(), plan, auditID, backupID);
        case PerformanceActionKind::releaseMemory:
            require(path, tool(Tools::purge));
            require(arguments, {});
            return makeRequest(Op::purgeMemoryCache(), plan, auditID, backupID);
        case PerformanceActionKind::reindexSpotlight:
            require(path, tool(Tools::mdutil));
            // The `||` stops at a wrong count, so arguments[0] is not read from an empty list.
            if (arguments.size() != 2 || arguments[0] != "-E")
                throw PolicyError::invalidArguments(
                    "Spotlight reindex arguments must be [-E, <volume>].");
            requireSafeVolumePath(arguments[1]);
            return makeRequest(Op::reindexSpotlight(arguments[1]), plan, auditID, backupID);
        case PerformanceActionKind::releasePurgeableSpace:
            require(path, tool(Tools::tmutil));
            if (arguments.size() != 4 || arguments[0] != "thinlocalsnapshots")
                throw PolicyError::invalidArguments(
                    "tmutil arguments must be thinlocalsnapshots <volume> <bytes> <urgency>.");
            requireSafeVolumePath(arguments[1]);
            requirePositiveInteger(arguments[2], "Purge amount");
            requireNumericUrgency(arguments[3]);
            // For thinlocalsnapshots / 1000 4 the volume is "/", the bytes "1000" and the urgency
            // "4".
            return makeRequest(Op::thinLocalSnapshots(arguments[1], arguments[2], arguments[3]),
                               plan, auditID, backupID);
        case PerformanceActionKind::clearFontCaches:
            require(path, tool(Tools::atsutil));
            require(arguments, {"databases", "-remove"});
            return makeRequest(Op::clearFontCaches(), plan, auditID, backupID);
        case PerformanceActionKind::disableLaunchdItem:
            require(path, tool(Tools::launchctl));
            if (arguments.size() != 3 || arguments[0] != "bootout")
                throw PolicyError::invalidArguments(
                    "launchctl arguments must be bootout <domain> <plist>.");
            requireSafeLaunchdPath(arguments[2]);
            return makeRequest(Op::launchctlBootout(arguments[1], arguments[2]), plan, auditID,
                               backupID);
        // Named one by one instead of under a default, so the compiler can warn when a new action
        // is missing from the switch. They fall out to the throw below.
        case PerformanceActionKind::vacuumMailIndex:
        case PerformanceActionKind::disableLoginItem:
        case PerformanceActionKind::blocked:
            break;
    }
    throw PolicyError::unsupportedAction("Action " + std::string(caseName(plan.action())) +
                                         " is not supported by the privileged command policy.");
}

// Undoes a disable by loading the plist from its original path again. The arguments have the form
// commandLine() gives for a restore, so the comparison in validate() accepts them. Admin
// authorization is asked for when the domain is system, and the manifest's id becomes the
// request's backup id.
PerformanceCommandRequest Policy::rollbackRequest(const DisabledLaunchItemBackupManifest& manifest,
                                                  std::optional<platform::Uuid> auditID) {
    requireSafeLaunchdPath(manifest.originalPath);
    return PerformanceCommandRequest{
        platform::Uuid::random(),
        Op::restoreLaunchdItem(manifest.backupPath, manifest.originalPath, manifest.launchdDomain),
        tool(Tools::launchctl),
        {"bootstrap", manifest.launchdDomain, manifest.originalPath},
        manifest.launchdDomain == systemDomain,
        auditID,
        manifest.id};
}

}  // namespace brivane
