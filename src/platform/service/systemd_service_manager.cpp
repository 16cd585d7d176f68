/*
 * Installs, removes and reports on a daemon as a systemd unit. Both changes first obtain a checked
 * daemon name, then run a fixed script through pkexec with the paths and texts as positional
 * arguments, and turn the process result into an error message. Registration checks the plist, the
 * digest and the paths before the user is prompted, and the root script hashes its own copy again,
 * because the bundle can change in between. The status query needs no privileges: it looks for the
 * unit file and asks systemctl. Tool paths, folders and timeouts all come from the options given
 * at construction.
 */
#include "platform/service/systemd_service_manager.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/digest.h"
#include "platform/core/file_url.h"
#include "platform/core/locations.h"
#include "platform/ipc/peer_requirement.h"
#include "platform/plist/plist.h"
#include "platform/service/daemon_configuration.h"
#include "platform/text/text.h"

namespace brivane::platform {

namespace {

// pkexec's own statuses: the prompt was dismissed; not authorised, or pkexec failed.
constexpr int kPkexecDismissed = 126;
constexpr int kPkexecRefused = 127;

bool isFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The regular-file test is needed because folders usually carry the execute bit as well.
bool isExecutableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// lstat looks at the entry itself, so a link whose target is gone still counts as existing.
bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Paths written into a unit as they stand: no character systemd would read specially.
bool isPlainUnitPath(std::string_view path) {
    if (!path.starts_with('/'))
        return false;
    // The path lands unquoted in ExecStart, where a space would split it into arguments and "%"
    // would begin a specifier.
    for (const char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '/' || c == '.' || c == '-' || c == '_';
        if (!plain)
            return false;
    }
    // Refuses ".." only as a whole component: "/a/../b" and "/a/.." fail, while "/a/..b" passes.
    return path.find("/../") == std::string_view::npos && !path.ends_with("/..");
}

// A program path inside the bundle: relative, and never leaving it.
bool isBundleRelativePath(const std::string& path) {
    // The path must already be in its standard form; the last two tests refuse one that climbs out
    // at its start, such as "../tool".
    return !path.empty() && !path.starts_with('/') && standardizePath(path) == path &&
           path != ".." && !path.starts_with("../");
}

std::string runningExecutable() {
    char buffer[4096];
    // readlink adds no terminating null, so the string is built from the returned length. A
    // failure gives an empty string, which registerDaemon later refuses because it does not start
    // with "/".
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

std::string firstExecutable(std::initializer_list<std::string_view> candidates) {
    for (const std::string_view candidate : candidates) {
        const std::string path = systemPath(candidate);
        if (isExecutableFile(path))
            return path;
    }
    // With no executable candidate the first path is still returned, so missingSystemdReason() can
    // test it and report the tool as missing. The list must not be empty, since its first element
    // is read here.
    return systemPath(*candidates.begin());
}

// What a run of pkexec means for the caller; empty when it succeeded.
std::string failureOf(const ProcessResult& result, std::string_view doing,
                      std::chrono::milliseconds timeout) {
    const std::string error = trimmingWhitespace(result.standardError);
    // The exit status is looked at only after this switch, because it describes the run only when
    // the process exited by itself.
    switch (result.outcome) {
        case ProcessOutcome::launchFailed:
            return "pkexec could not be started: " + result.launchError + ".";
        case ProcessOutcome::timedOut:
        case ProcessOutcome::cancelled:
            // Whole seconds from milliseconds: the default of five minutes is 300000, shown as
            // 300.
            return std::string(doing) + " did not finish within " +
                   std::to_string(timeout.count() / 1000) + " seconds.";
        case ProcessOutcome::killedBySignal:
            return std::string(doing) + " was ended by signal " +
                   std::to_string(result.terminationSignal) + ".";
        case ProcessOutcome::exited:
            break;
    }
    if (result.exitStatus == 0)
        return {};
    // pkexec's own statuses must be told apart before the general case, or a dismissed prompt
    // would read as a failed installation.
    if (result.exitStatus == kPkexecDismissed)
        return "The administrator's authorisation was dismissed.";
    if (result.exitStatus == kPkexecRefused) {
        return "The administrator's authorisation was refused" +
               (error.empty() ? std::string(".") : ": " + error);
    }
    // The register script's own refusals arrive here: it exits with 65 when the copied helper has
    // the wrong digest and 66 when a folder is refused, giving for example "Installing the helper
    // failed (status 66)".
    return std::string(doing) + " failed (status " + std::to_string(result.exitStatus) + ")" +
           (error.empty() ? std::string(".") : ": " + error);
}

}  // namespace

// Takes thirteen arguments; "shift 9" is needed because the shell reads $10 as $1 followed by 0.
// Folder modes are tested against 022: 775 leaves 020 and is refused, 755 leaves 0 and passes. The
// digest is taken from root's own copy, before that copy becomes executable. Each file is written
// as "<name>.new" and renamed within its folder, so the old one is replaced in a single step. The
// unit goes in last, after the helper and configuration it relies on; daemon-reload must precede
// enable, and restart also replaces a helper already running.
const char* const SystemdServiceManager::kRegisterScript = R"script(set -eu
PATH=/usr/sbin:/usr/bin:/sbin:/bin
export PATH
unset CDPATH
umask 022
root=$1 source=$2 digest=$3 helper_folder=$4 helper=$5 unit_text=$6 unit_folder=$7 unit=$8
configuration_text=$9
shift 9
configuration_folder=$1 configuration=$2 unit_name=$3 systemctl=$4
refuse() {
    printf '%s Nothing was installed.\n' "$1" >&2
    exit 66
}
# The shell's working folder, checked: a folder of root's that nobody else may write.
trusted() {
    set -- "$1" $(stat -c '%u %a' .)
    if [ "$2" != 0 ] || [ $(( 0$3 & 022 )) -ne 0 ]; then
        refuse "$1 is not root's alone (it belongs to user $2 with mode $3)."
    fi
}
# Enters a folder from the system root one name at a time, never through a link, each
# checked once entered; so the working folder is then the folder itself, held, and
# every file below is made by name in it and nowhere else. "check" stops at the first
# folder that is missing; "make" makes it (root's, 0755).
enter() {
    case $2 in
        "$root" | "$root"/*) ;;
        *) refuse "$2 lies outside $root." ;;
    esac
    cd -P -- "$root" || refuse "$root cannot be entered."
    trusted "$root"
    walked=${root%/}
    rest=${2#"$root"}
    while [ -n "$rest" ]; do
        rest=${rest#/}
        name=${rest%%/*}
        rest=${rest#"$name"}
        [ -n "$name" ] || continue
        walked=$walked/$name
        case $name in
            . | ..) refuse "$2 is not a plain path." ;;
        esac
        if [ -L "$name" ]; then
            refuse "$walked is a link."
        elif [ ! -e "$name" ]; then
            [ "$1" = make ] || return 0
            mkdir -m 0755 -- "$name"
        elif [ ! -d "$name" ]; then
            refuse "$walked is not a folder."
        fi
        cd -P -- "$name"
        trusted "$walked"
    done
}
# Writes standard input to a new file of the working folder, made exclusively, never
# through a link, readable by root alone until it has its mode, and flushed.
write_new() {
    rm -f -- "$1"
    (umask 077 && dd of="$1" oflag=nofollow conv=excl,fsync status=none)
}
# Every place is checked before anything is made or written.
for folder in "$helper_folder" "$unit_folder" "$configuration_folder"; do
    enter check "$folder"
done
enter make "$helper_folder"
write_new "$helper.new" < "$source"
actual=$(sha256sum < "$helper.new")
if [ "${actual%% *}" != "$digest" ]; then
    rm -f -- "$helper.new"
    echo "The helper changed while it was being installed; nothing was installed." >&2
    exit 65
fi
chmod 0755 -- "$helper.new"
mv -fT -- "$helper.new" "$helper"
enter make "$configuration_folder"
printf '%s' "$configuration_text" | write_new "$configuration.new"
chmod 0644 -- "$configuration.new"
mv -fT -- "$configuration.new" "$configuration"
enter make "$unit_folder"
printf '%s' "$unit_text" | write_new "$unit.new"
chmod 0644 -- "$unit.new"
mv -fT -- "$unit.new" "$unit"
cd /
"$systemctl" daemon-reload
"$systemctl" enable "$unit_name"
"$systemctl" restart "$unit_name"
)script";

// The unit is stopped and disabled while its file still exists, since systemctl needs the file to
// find what enabling linked. "|| :" keeps "set -e" from ending the script when the unit is
// unknown, and rm -f accepts missing files, so a partial installation can be removed too. The
// final reload makes systemd drop the deleted unit. The folders themselves stay.
const char* const SystemdServiceManager::kUnregisterScript = R"script(set -eu
PATH=/usr/sbin:/usr/bin:/sbin:/bin
export PATH
unit_name=$1 unit=$2 configuration=$3 helper=$4 systemctl=$5
"$systemctl" disable --now "$unit_name" >/dev/null 2>&1 || :
rm -f -- "$unit" "$configuration" "$helper"
"$systemctl" daemon-reload
)script";

// The path is inserted without quoting or escaping, so callers must check it first, as
// registerDaemon does with isPlainUnitPath(). systemd creates /run/brivane for the service from
// RuntimeDirectory, and starts the helper again five seconds after it ends, except after status
// 78.
std::string SystemdServiceManager::unitText(const std::string& helperPath) {
    // Root runs whatever a unit names, at every start: so the unit is this text and
    // nothing of the bundle's, which its user can write. It names only the helper that
    // was copied to a root-owned place and checked against its digest.
    return "# Brivane's privileged helper, started as root at boot and kept running. It reads\n"
           "# who may connect from its configuration under /etc/brivane.\n"
           "[Unit]\n"
           "Description=Brivane Performance Privileged Helper\n"
           "After=local-fs.target\n"
           "\n"
           "[Service]\n"
           "Type=simple\n"
           "ExecStart=" +
           helperPath +
           "\n"
           "User=root\n"
           "UMask=0022\n"
           "RuntimeDirectory=brivane\n"
           "RuntimeDirectoryMode=0755\n"
           "Restart=always\n"
           "RestartSec=5\n"
           "# Status 78 is a start-up the configuration forbids; restarting would not mend it.\n"
           "RestartPreventExitStatus=78\n"
           "StandardOutput=append:/var/log/brivane-performance-helper.log\n"
           "StandardError=append:/var/log/brivane-performance-helper.err\n"
           "\n"
           "[Install]\n"
           "WantedBy=multi-user.target\n";
}

SystemdServiceLayout SystemdServiceLayout::standard() {
    return {systemPath("/usr/local/libexec/brivane"), systemPath("/etc/systemd/system"),
            daemonConfigurationFolder(), standardizePath(platform::systemRoot())};
}

SystemdServiceManager::Options SystemdServiceManager::Options::standard() {
    // The helper digest stays empty here, so the caller must fill it in before registering; status
    // queries and removal work without it.
    Options options;
    options.systemdRunFolder = systemPath("/run/systemd/system");
    options.systemctl = firstExecutable({"/usr/bin/systemctl", "/bin/systemctl"});
    options.pkexec = systemPath("/usr/bin/pkexec");
    // The real user id, so the client is the user who started the application.
    options.clientUid = ::getuid();
    options.clientExecutable = runningExecutable();
    return options;
}

SystemdServiceManager::SystemdServiceManager(Options options) : options_(std::move(options)) {}

std::string SystemdServiceManager::missingSystemdReason() const {
    if (!isFolder(options_.systemdRunFolder))
        return "systemd is not running on this machine, so the helper cannot run as a service.";
    if (!isExecutableFile(options_.systemctl))
        return "systemctl is not installed, so the helper cannot run as a service.";
    return {};
}

std::string SystemdServiceManager::missingPkexecReason() const {
    if (!isExecutableFile(options_.pkexec))
        return "pkexec is not installed, so the helper cannot be installed as root.";
    return {};
}

// Reports whether the unit is enabled to start, not whether the helper is running at this moment.
// The checks run from the cheapest to the one that starts a process, and each failure becomes an
// unavailable state with its reason.
DaemonServiceState SystemdServiceManager::status(const DaemonService& service) {
    using Status = DaemonServiceStatus;
    const std::string name = service.daemonName();
    if (name.empty()) {
        return {Status::unavailable,
                "\"" + service.plistName + "\" does not name a daemon property list."};
    }
    if (std::string reason = missingSystemdReason(); !reason.empty())
        return {Status::unavailable, std::move(reason)};
    const std::string unit = name + ".service";
    // Shared by the two cases where registering is the next step. Without pkexec that step could
    // not succeed, so the answer is unavailable rather than notRegistered.
    const auto notRegistered = [&]() -> DaemonServiceState {
        if (std::string reason = missingPkexecReason(); !reason.empty())
            return {Status::unavailable, std::move(reason)};
        return {Status::notRegistered, {}};
    };
    // The unit file is looked for before the plist, so an installed daemon is still reported when
    // the bundle no longer describes it.
    if (!exists(options_.layout.unitFolder + "/" + unit)) {
        if (!exists(service.plistPath()))
            return {Status::notFound, {}};
        return notRegistered();
    }

    ProcessRequest request;
    request.executable = options_.systemctl;
    request.arguments = {"is-enabled", unit};
    request.environment = minimalEnvironment();
    request.timeout = options_.queryTimeout;
    request.captureStandardError = true;
    const ProcessResult result = options_.runner->run(request);
    // The exit status is deliberately not tested: "systemctl is-enabled" exits with a non-zero
    // status for a disabled unit as well, and its printed word is the answer.
    if (result.outcome != ProcessOutcome::exited) {
        return {Status::unavailable, "systemctl could not tell the state of " + unit + "."};
    }
    const std::string answer = trimmingWhitespace(result.standardOutput);
    if (answer == "enabled" || answer == "enabled-runtime")
        return {Status::enabled, {}};
    // A disabled unit has its file in place but will not start at boot; registering again rewrites
    // and enables it.
    if (answer == "disabled")
        return notRegistered();
    // The prefix also matches "masked-runtime", the form that lasts until the next boot.
    if (answer.starts_with("masked")) {
        return {Status::unavailable,
                "The unit " + unit + " is masked, so systemd will not start the helper."};
    }
    // Other words, such as "static", are quoted as they are. When nothing was printed, the error
    // output is used instead.
    const std::string said = answer.empty() ? trimmingWhitespace(result.standardError) : answer;
    return {Status::unavailable, "systemctl reports the unit " + unit + " as \"" + said + "\"."};
}

ProcessResult SystemdServiceManager::runAsAdministrator(
    const std::string& script, const std::vector<std::string>& arguments) const {
    ProcessRequest request;
    request.executable = options_.pkexec;
    // The word after the script becomes the shell's $0, so the caller's arguments start at $1.
    // Without it each argument would move down by one and the scripts would read the wrong values.
    request.arguments = {options_.shell, "-c", script, "brivane-service"};
    request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
    request.environment = minimalEnvironment();
    // This limit covers both the prompt and the script's work, unlike the short one for status
    // queries.
    request.timeout = options_.authorisationTimeout;
    return options_.runner->run(request);
}

std::string SystemdServiceManager::changeableDaemonName(const DaemonService& service) const {
    const std::string name = service.daemonName();
    if (name.empty()) {
        throw ServiceManagementError("\"" + service.plistName +
                                     "\" does not name a daemon property list.");
    }
    // Both reasons are computed before the loop starts, and a missing systemd is reported ahead of
    // a missing pkexec.
    for (const std::string& reason : {missingSystemdReason(), missingPkexecReason()}) {
        if (!reason.empty())
            throw ServiceManagementError(reason);
    }
    return name;
}

// The steps go from the bundle's description to the helper's digest, the target folders and the
// client's identity, and only then to the prompt. A throw before runAsAdministrator() therefore
// leaves the system untouched.
void SystemdServiceManager::registerDaemon(const DaemonService& service) {
    const std::string name = changeableDaemonName(service);

    const std::string plistPath = service.plistPath();
    PlistValue plist;
    try {
        plist = readPropertyListFile(plistPath);
    } catch (const Error& error) {
        throw ServiceManagementError("The daemon property list " + plistPath +
                                     " cannot be read: " + error.description());
    }
    // The file name decides what the unit, helper and configuration are called, so the label must
    // agree with it. A plist with no label differs from the name and is refused too.
    if (plist.stringForKey("Label") != name) {
        throw ServiceManagementError("The daemon property list " + plistPath +
                                     " does not have the label " + name + ".");
    }
    const auto program = plist.stringForKey("BundleProgram");
    if (!program || !isBundleRelativePath(*program)) {
        throw ServiceManagementError("The daemon property list " + plistPath +
                                     " names no program inside the bundle.");
    }
    const std::string source = service.bundlePath + "/" + *program;
    if (!isExecutableFile(source))
        throw ServiceManagementError("The bundle has no executable helper at " + *program + ".");
    // The bundle's user can write the bundle: the helper that goes to root is the one
    // this application was built with, told by the digest built into it.
    if (options_.helperDigest.empty())
        throw ServiceManagementError("This application knows no digest of its helper.");
    // This early check spares the user a prompt for a helper that would be rejected anyway. It
    // does not replace the script's check, since the file may change before root copies it.
    const FileDigest helperDigest = sha256OfFile(source);
    if (!helperDigest)
        throw ServiceManagementError(helperDigest.error + ".");
    // The digests are compared as text, here and against sha256sum's output in the script, so the
    // built-in one must be lower-case hex.
    if (toHex(*helperDigest.digest) != options_.helperDigest) {
        throw ServiceManagementError("The helper at " + *program +
                                     " is not the one this application was built with; "
                                     "nothing was installed.");
    }

    const SystemdServiceLayout& layout = options_.layout;
    const std::string helperPath = layout.helperFolder + "/" + name;
    // Tested before unitText() writes the path into ExecStart.
    if (!isPlainUnitPath(helperPath))
        throw ServiceManagementError("The helper's place " + helperPath + " is not a plain path.");
    for (const std::string& folder :
         {layout.helperFolder, layout.unitFolder, layout.configurationFolder}) {
        // A system root of "/" is handled apart: there a leading slash is enough to lie below it.
        const bool below = layout.systemRoot == "/" ? folder.starts_with('/')
                                                    : isPathAtOrBelow(folder, layout.systemRoot);
        // The script walks these paths one name at a time and refuses "." and "..", so a folder
        // not in its standard form is stopped here with a clearer message.
        if (!below || standardizePath(folder) != folder)
            throw ServiceManagementError(folder + " is not a plain path below " +
                                         layout.systemRoot + ".");
    }
    const std::string unitText = SystemdServiceManager::unitText(helperPath);

    if (!options_.clientExecutable.starts_with('/'))
        throw ServiceManagementError("The application's own executable cannot be found.");
    // The digest is that of the executable as it is now. Once the application's file is replaced,
    // its digest no longer matches the one written, until the daemon is registered again.
    const FileDigest clientDigest = sha256OfFile(options_.clientExecutable);
    if (!clientDigest)
        throw ServiceManagementError(clientDigest.error + ".");
    PeerRequirement requirement;
    // The user and the executable go into one requirement, so the configuration names this program
    // as run by this user.
    requirement.uids = {options_.clientUid};
    requirement.executable =
        PeerRequirement::Executable{options_.clientExecutable, toHex(*clientDigest.digest)};
    // Like the unit, the configuration is this manager's own text: only the requirement
    // goes into it, never a file of the bundle's.
    std::string configurationText;
    // A requirement holding a line break makes text() throw; the error is turned into the one type
    // that registerDaemon promises its callers.
    try {
        configurationText = DaemonConfiguration::text(requirement.text());
    } catch (const DaemonConfigurationError& error) {
        throw ServiceManagementError(error.description());
    }

    // The order must match the script's assignments: the first nine values are $1 to $9, and the
    // last four are read after the shift. The helper, unit and configuration are bare file names,
    // because the script enters each folder and works there by name. The unit name appears twice,
    // eighth as the file to write and twelfth as the unit systemctl enables and restarts.
    const ProcessResult result = runAsAdministrator(
        kRegisterScript,
        {layout.systemRoot, source, options_.helperDigest, layout.helperFolder, name, unitText,
         layout.unitFolder, name + ".service", configurationText, layout.configurationFolder,
         name + ".conf", name + ".service", options_.systemctl});
    // An empty string means success, so the throw happens only when there is something to say.
    if (std::string failure =
            failureOf(result, "Installing the helper", options_.authorisationTimeout);
        !failure.empty()) {
        throw ServiceManagementError(failure);
    }
}

// Reads nothing from the bundle except through the daemon's name, so a daemon can be removed after
// its plist or helper has gone. Removing one that is not installed still asks for authorisation,
// and the script then finds nothing to delete.
void SystemdServiceManager::unregisterDaemon(const DaemonService& service) {
    const std::string name = changeableDaemonName(service);
    const SystemdServiceLayout& layout = options_.layout;
    // Unlike registration, this passes full paths, since the script deletes the files without
    // entering their folders. The order must match $1 to $5 in the script.
    const ProcessResult result = runAsAdministrator(
        kUnregisterScript, {name + ".service", layout.unitFolder + "/" + name + ".service",
                            layout.configurationFolder + "/" + name + ".conf",
                            layout.helperFolder + "/" + name, options_.systemctl});
    if (std::string failure =
            failureOf(result, "Removing the helper", options_.authorisationTimeout);
        !failure.empty()) {
        throw ServiceManagementError(failure);
    }
}

}  // namespace brivane::platform
