/*
 * Drives SystemdServiceManager against one temporary tree that plays the system root and another
 * that plays the application bundle, so units, helper and configuration land there. Tests of
 * status and of what gets handed over use a runner that records each request and returns a chosen
 * result, and then examine the recorded arguments. Three tests run the real shell scripts instead,
 * without pkexec; they need root and are skipped otherwise. The helper's digest is taken once,
 * while the fixture is built, so a test that alters the helper afterwards makes it differ from
 * what the application was built with.
 */
#include "platform/service/systemd_service_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>

#include "platform/core/bundle.h"
#include "platform/core/digest.h"
#include "platform/core/locations.h"
#include "platform/ipc/peer_requirement.h"
#include "platform/service/daemon_configuration.h"
#include "support/temp_dir.h"
#include "support/tree_snapshot.h"

namespace brivane::platform {
namespace {

namespace fs = std::filesystem;
using Status = DaemonServiceStatus;

// The stem of the other names: service() adds .plist, the unit adds .service, the configuration
// adds .conf, and the installed helper bears the bare name.
constexpr std::string_view kName = "com.brivane.performance.privileged-helper";
// Relative to the bundle's root. The refusals that concern the helper quote it in this form, not
// as a full path.
constexpr std::string_view kProgram =
    "Contents/Library/LaunchServices/com.brivane.performance.privileged-helper";

// Records every request and answers as the test says; nothing is started.
class ScriptedRunner final : public ProcessRunner {
  public:
    // Success without output is the default, so a test that only examines the request has nothing
    // to arrange.
    std::function<ProcessResult(const ProcessRequest&)> answer = [](const ProcessRequest&) {
        ProcessResult result;
        result.outcome = ProcessOutcome::exited;
        result.exitStatus = 0;
        return result;
    };
    std::vector<ProcessRequest> requests;

    // The request is stored before the answer is made, so it counts even when the answer is a
    // failure. The lock is held while answer runs, so answer must not call run on the same runner:
    // the mutex is not recursive.
    ProcessResult run(const ProcessRequest& request) override {
        std::lock_guard lock(mutex_);
        requests.push_back(request);
        return answer(request);
    }

  private:
    std::mutex mutex_;
};

// The outcome stays exited for a nonzero status too: the process ran to its end, and the manager
// has to judge the status itself. Statuses 126, 127 and 65 lead to three different messages in the
// failure test.
ProcessResult exited(int status, std::string output = {}, std::string error = {}) {
    ProcessResult result;
    result.outcome = ProcessOutcome::exited;
    result.exitStatus = status;
    result.standardOutput = std::move(output);
    result.standardError = std::move(error);
    return result;
}

std::string readText(const std::string& path) {
    return testing::readFile(path);
}

// A machine under a test root with systemd, systemctl and pkexec as files only, and an
// application bundle made of the shipped daemon folder and a stand-in helper.
class SystemdServiceManagerTest : public ::testing::Test {
  protected:
    SystemdServiceManagerTest() {
        root_.mkdir("run/systemd/system");
        systemctl_ = root_.writeExecutable("usr/bin/systemctl", "#!/bin/sh\nexit 0\n");
        pkexec_ = root_.writeExecutable("usr/bin/pkexec", "#!/bin/sh\nexit 0\n");
        const std::string shipped =
            platform::Bundle::main().resourcesPath() + "/Contents/Library/LaunchDaemons";
        // The parent has to exist first, because the recursive copy creates only the last folder
        // of its target path.
        fs::create_directories(bundle_ / "Contents/Library");
        fs::copy(shipped, bundle_ / "Contents/Library/LaunchDaemons", fs::copy_options::recursive);
        helper_ = bundle_.writeExecutable(kProgram, "#!/bin/sh\necho helper\n");
        client_ = bundle_.writeExecutable("bin/brivane", "#!/bin/sh\necho app\n");
        // Must come after the helper is written and before any test touches it. Tests that replace
        // the helper rely on this value staying that of the first content.
        builtInDigest_ = toHex(*sha256OfFile(helper_).digest);
    }

    // Built anew on each call, so changes a test makes to the fixture's paths beforehand are
    // picked up. The runner is passed as a plain pointer to a fixture member, which outlives the
    // managers made inside the test body.
    SystemdServiceManager::Options options() {
        SystemdServiceManager::Options options;
        options.runner = &runner_;
        options.systemdRunFolder = root_ / "run/systemd/system";
        options.systemctl = systemctl_;
        options.pkexec = pkexec_;
        // The order matters: the folders for the helper, the unit and the configuration, then the
        // root they are reached from. Registration passes them on as a[7], a[10], a[13] and a[4]
        // in the argument test.
        options.layout = {root_ / "usr/local/libexec/brivane", root_ / "etc/systemd/system",
                          root_ / "etc/brivane", root_.path()};
        options.helperDigest = builtInDigest_;
        // A fixed number, so the expected client requirement does not depend on which user runs
        // the tests.
        options.clientUid = 501;
        options.clientExecutable = client_;
        return options;
    }

    DaemonService service() const { return {bundle_.path(), std::string(kName) + ".plist"}; }

    // Only the manager's own error type is turned into text; anything else escapes and fails the
    // test. Success gives "no error", which equals none of the expected refusals.
    std::string failureOf(const std::function<void()>& call) {
        try {
            call();
        } catch (const ServiceManagementError& error) {
            return error.description();
        }
        return "no error";
    }

    testing::TempDir root_;
    testing::TempDir bundle_;
    std::string systemctl_;
    std::string pkexec_;
    std::string helper_;
    std::string client_;
    // What the application was built with: the stand-in helper as the bundle first held it.
    std::string builtInDigest_;
    ScriptedRunner runner_;
};

TEST_F(SystemdServiceManagerTest, StatusSaysPlainlyWhatThisMachineLacks) {
    const std::string unit =
        root_ / "etc/systemd/system/com.brivane.performance.privileged-helper.service";
    // An empty isEnabled also decides that no unit file is written, so "notRegistered" stands for
    // a machine that has everything except the unit.
    struct Case {
        const char* name;
        std::function<void(SystemdServiceManager::Options&)> change;
        std::string isEnabled;  // what systemctl answers, for an installed unit
        DaemonServiceState expected;
    };
    const Case cases[] = {
        {"noSystemd",
         [](auto& o) { o.systemdRunFolder += "-gone"; },
         "",
         {Status::unavailable,
          "systemd is not running on this machine, so the helper cannot run as a service."}},
        {"noSystemctl",
         [](auto& o) { o.systemctl += "-gone"; },
         "",
         {Status::unavailable,
          "systemctl is not installed, so the helper cannot run as a service."}},
        {"noPkexec",
         [](auto& o) { o.pkexec += "-gone"; },
         "",
         {Status::unavailable,
          "pkexec is not installed, so the helper cannot be installed as root."}},
        {"notRegistered", [](auto&) {}, "", {Status::notRegistered, {}}},
        {"enabled", [](auto&) {}, "enabled\n", {Status::enabled, {}}},
        {"disabled", [](auto&) {}, "disabled\n", {Status::notRegistered, {}}},
        {"masked",
         [](auto&) {},
         "masked\n",
         {Status::unavailable,
          "The unit com.brivane.performance.privileged-helper.service is masked, so systemd will "
          "not start the helper."}},
        {"odd",
         [](auto&) {},
         "linked\n",
         {Status::unavailable,
          "systemctl reports the unit "
          "com.brivane.performance.privileged-helper.service as \"linked\"."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the unit left by the case before; removing a file that is not there is no error.
        // Without it, a case that expects no unit could find an old one if the table were
        // reordered.
        fs::remove(unit);
        if (!c.isEnabled.empty())
            root_.write("etc/systemd/system/com.brivane.performance.privileged-helper.service", "");
        // The status is 1 whatever the word, even for "enabled", so the expected states can come
        // only from the printed text. Output "enabled\n" with status 1 must still give
        // Status::enabled.
        runner_.answer = [&](const ProcessRequest&) { return exited(1, c.isEnabled); };
        auto o = options();
        c.change(o);
        EXPECT_EQ(SystemdServiceManager(o).status(service()), c.expected);
    }
    // What systemctl was asked, unprivileged.
    ASSERT_FALSE(runner_.requests.empty());
    // The last case, "odd", has a unit file, so the last request is the question about that unit.
    // It goes to systemctl directly and not through pkexec, so asking for the status needs no
    // authorisation.
    EXPECT_EQ(runner_.requests.back().executable, systemctl_);
    EXPECT_EQ(runner_.requests.back().arguments,
              (std::vector<std::string>{"is-enabled",
                                        "com.brivane.performance.privileged-helper.service"}));

    // A bundle without the daemon's plist does not describe it.
    fs::remove(unit);
    fs::remove(service().plistPath());
    EXPECT_EQ(SystemdServiceManager(options()).status(service()).status, Status::notFound);
    // A plist name that climbs out of its folder gets a different answer from one that is merely
    // absent: unavailable instead of notFound.
    EXPECT_EQ(SystemdServiceManager(options()).status({bundle_.path(), "../x.plist"}).status,
              Status::unavailable);
}

TEST_F(SystemdServiceManagerTest, RegistrationHandsPkexecAFixedScriptAndEveryValueApart) {
    SystemdServiceManager(options()).registerDaemon(service());
    ASSERT_EQ(runner_.requests.size(), 1u);
    const ProcessRequest& request = runner_.requests.front();
    EXPECT_EQ(request.executable, pkexec_);
    const std::vector<std::string>& a = request.arguments;
    // With sh -c, the argument after the script becomes $0 and the values start at $1. So a[4] is
    // $1 and a[16] is $13, which makes 3 + 1 + 13 = 17 arguments. Adding or moving a value shifts
    // the numbers the script must use, as well as the indexes 9 and 12 used by later tests. The
    // check stops the test before any index could run past the end.
    ASSERT_EQ(a.size(), 17u);
    EXPECT_EQ(a[0], "/bin/sh");
    EXPECT_EQ(a[1], "-c");
    // The script is compared with the constant itself, so no path or name can have been pasted
    // into shell text, where a quote or a semicolon in it would be read as code.
    EXPECT_EQ(a[2], SystemdServiceManager::kRegisterScript);
    EXPECT_EQ(a[4], root_.path());
    EXPECT_EQ(a[5], helper_);
    EXPECT_EQ(a[6], toHex(*sha256OfFile(helper_).digest));
    EXPECT_EQ(a[7], root_ / "usr/local/libexec/brivane");
    EXPECT_EQ(a[8], "com.brivane.performance.privileged-helper");
    const std::string installed =
        root_ / "usr/local/libexec/brivane/com.brivane.performance.privileged-helper";
    // The line feeds on both sides pin the whole line: the path carries no prefix and no further
    // argument follows it.
    EXPECT_NE(a[9].find("\nExecStart=" + installed + "\n"), std::string::npos) << a[9];
    // Placeholders are written between '@' signs, as in @HELPER_PATH@, so none may be left in the
    // finished unit.
    EXPECT_EQ(a[9].find('@'), std::string::npos) << a[9];
    EXPECT_EQ(a[10], root_ / "etc/systemd/system");
    EXPECT_EQ(a[11], "com.brivane.performance.privileged-helper.service");
    // Who may connect: the registering user, running the registering executable.
    const auto configuration = DaemonConfiguration::parse(a[12]);
    ASSERT_TRUE(configuration.clientRequirement);
    // Compared after parsing, so the test fixes what the requirement means and not how it is
    // spelled. The digest is that of the client executable, not of the helper.
    EXPECT_EQ(PeerRequirement::parse(*configuration.clientRequirement),
              (PeerRequirement{
                  {501},
                  std::nullopt,
                  PeerRequirement::Executable{client_, toHex(*sha256OfFile(client_).digest)}}));
    EXPECT_EQ(a[13], root_ / "etc/brivane");
    EXPECT_EQ(a[14], "com.brivane.performance.privileged-helper.conf");
    EXPECT_EQ(a[15], "com.brivane.performance.privileged-helper.service");
    EXPECT_EQ(a[16], systemctl_);
}

// The bundle is the user's to write: a configuration file in it could name anybody as
// the helper's client, and the placeholder can hide in a comment. What is installed is
// the manager's own text, naming the registering user and executable alone.
TEST_F(SystemdServiceManagerTest, TheInstalledConfigurationTakesNothingFromTheBundle) {
    const std::string bundleConfiguration =
        "Contents/Library/LaunchDaemons/com.brivane.performance.privileged-helper.conf";
    // Made from the fixture's uid and executable alone. All four cases must yield this same text,
    // whether the bundle's file is misleading or missing.
    const std::string expected = DaemonConfiguration::text(PeerRequirement{
        {501},
        std::nullopt,
        PeerRequirement::Executable{
            client_, toHex(*sha256OfFile(client_).digest)}}.text());
    const struct {
        const char* name;
        std::optional<std::string> text;  // none: the bundle has no configuration at all
    } cases[] = {
        {"placeholder in a comment",
         "# @CLIENT_REQUIREMENT@\nBRIVANE_HELPER_CLIENT_REQUIREMENT=group=users\n"},
        {"a second line", "BRIVANE_HELPER_CLIENT_REQUIREMENT=@CLIENT_REQUIREMENT@ uid=0\n"},
        {"no placeholder", "BRIVANE_HELPER_CLIENT_REQUIREMENT=uid=0\n"},
        {"absent", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Makes the count of one below refer to this case alone and front() return its request.
        runner_.requests.clear();
        if (c.text)
            bundle_.write(bundleConfiguration, *c.text);
        else
            fs::remove(bundle_ / bundleConfiguration);
        SystemdServiceManager(options()).registerDaemon(service());
        ASSERT_EQ(runner_.requests.size(), 1u);
        const std::string& configuration = runner_.requests.front().arguments.at(12);
        // Equality already covers the two searches after it; they name the foreign value if it
        // ever gets through. The expected "uid=501" does not contain "uid=0", so the second search
        // cannot match by accident.
        EXPECT_EQ(configuration, expected);
        EXPECT_EQ(configuration.find("group=users"), std::string::npos) << configuration;
        EXPECT_EQ(configuration.find("uid=0"), std::string::npos) << configuration;
    }
}

// The bundle is the user's to write: a unit in it that runs a file of the user's before
// the helper must not reach root. What is installed is the manager's own text.
TEST_F(SystemdServiceManagerTest, TheInstalledUnitTakesNothingFromTheBundle) {
    const std::string bundleUnit =
        "Contents/Library/LaunchDaemons/com.brivane.performance.privileged-helper.service";
    // The full path of this file serves as a marker: found anywhere in the installed unit, it
    // shows that text from the bundle got in.
    const std::string hostile = bundle_.writeExecutable("payload", "#!/bin/sh\nid\n");
    const struct {
        const char* name;
        std::optional<std::string> unit;  // none: the bundle has no unit at all
    } cases[] = {
        {"preStart",
         "[Unit]\nDescription=x\n[Service]\nExecStartPre=" + hostile +
             "\nExecStart=@HELPER_PATH@\nUser=root\n[Install]\nWantedBy=multi-user.target\n"},
        {"otherProgram", "[Service]\nExecStart=" + hostile +
                             " @HELPER_PATH@\nEnvironment=LD_PRELOAD=" + hostile + "\n"},
        {"noPlaceholder", "[Service]\nExecStart=" + hostile + "\n"},
        {"absent", std::nullopt},
    };
    const std::string installed =
        root_ / "usr/local/libexec/brivane/com.brivane.performance.privileged-helper";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runner_.requests.clear();
        if (c.unit)
            bundle_.write(bundleUnit, *c.unit);
        else
            fs::remove(bundle_ / bundleUnit);
        SystemdServiceManager(options()).registerDaemon(service());
        ASSERT_EQ(runner_.requests.size(), 1u);
        const std::string& unit = runner_.requests.front().arguments.at(9);
        // unitText takes only the installed path, so equality with it leaves no room for anything
        // read from the bundle.
        EXPECT_EQ(unit, SystemdServiceManager::unitText(installed));
        EXPECT_EQ(unit.find(hostile), std::string::npos) << unit;
        EXPECT_EQ(unit.find("ExecStartPre"), std::string::npos) << unit;
        EXPECT_EQ(unit.find("Environment"), std::string::npos) << unit;
    }
    // The one program it names is the checked copy.
    const std::string unit = SystemdServiceManager::unitText(installed);
    EXPECT_NE(unit.find("\nExecStart=" + installed + "\n"), std::string::npos);
    std::size_t programs = 0;
    // Counts "Exec" anywhere in the text, so ExecStartPre, ExecStop or a second ExecStart would
    // each raise the number above one. The search is case-sensitive, so the "libexec" in the path
    // does not count.
    for (std::size_t at = unit.find("Exec"); at != std::string::npos;
         at = unit.find("Exec", at + 1))
        ++programs;
    EXPECT_EQ(programs, 1u);
}

TEST_F(SystemdServiceManagerTest, RegistrationFailuresSayWhy) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string error;
        // False where the manager refuses by itself: then no process may have been started at all,
        // so the user is not asked to authorise something that cannot succeed.
        bool ranPkexec;
    };
    // Each case breaks something checked earlier than the one before.
    const Case cases[] = {
        {"dismissed", [&] { runner_.answer = [](const auto&) { return exited(126); }; },
         "The administrator's authorisation was dismissed.", true},
        {"refused",
         [&] {
             // Status 127 is reported as a refusal with the error output appended; the line feed
             // at its end must not appear in the message.
             runner_.answer = [](const auto&) {
                 return exited(
                     127, "",
                     "Error executing command as another user: No authentication agent found.\n");
             };
         },
         "The administrator's authorisation was refused: Error executing command as another "
         "user: No authentication agent found.",
         true},
        {"scriptFailed",
         [&] {
             // A status other than 126 and 127 is taken as the script's own and quoted by number,
             // followed by what it wrote to its error output.
             runner_.answer = [](const auto&) {
                 return exited(
                     65, "",
                     "The helper changed while it was being installed; nothing was installed.\n");
             };
         },
         "Installing the helper failed (status 65): The helper changed while it was being "
         "installed; nothing was installed.",
         true},
        // The bundle's user put another helper in it: not the one built with the
        // application, whatever digest the file has.
        {"anotherHelper",
         [&] { std::ofstream(helper_, std::ios::trunc) << "#!/bin/sh\necho another\n"; },
         "The helper at " + std::string(kProgram) +
             " is not the one this application was built with; nothing was installed.",
         false},
        {"helperMissing", [&] { ::chmod(helper_.c_str(), 0644); },
         "The bundle has no executable helper at " + std::string(kProgram) + ".", false},
        {"programOutside",
         [&] {
             // Only BundleProgram is bad here. The path climbs out of the bundle, and the message
             // names the property list, not the program.
             bundle_.write(
                 std::string("Contents/Library/LaunchDaemons/") + std::string(kName) + ".plist",
                 "<plist><dict><key>Label</key><string>com.brivane.performance.privileged-"
                 "helper</string><key>BundleProgram</key><string>../../bin/sh</string>"
                 "</dict></plist>");
         },
         "The daemon property list " + service().plistPath() +
             " names no program inside the bundle.",
         false},
        {"noPkexec", [&] { fs::remove(pkexec_); },
         "pkexec is not installed, so the helper cannot be installed as root.", false},
    };
    // Nothing is undone between cases, so the order of the table matters. In "helperMissing" the
    // helper still has the foreign content from the case before, yet the missing execute
    // permission is what gets reported. Moving "noPkexec" to the front would make every later case
    // report pkexec instead.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runner_.requests.clear();
        c.arrange();
        EXPECT_EQ(failureOf([&] { SystemdServiceManager(options()).registerDaemon(service()); }),
                  c.error);
        EXPECT_EQ(runner_.requests.size(), c.ranPkexec ? 1u : 0u);
    }
}

// pkexec replaced by running its command directly: the scripts themselves, as root.
class WithoutPkexec final : public ProcessRunner {
  public:
    // Turns pkexec with the arguments /bin/sh, -c, script and values into /bin/sh with the rest.
    // It suits only requests meant for pkexec: given a direct systemctl request, it would try to
    // run the verb "is-enabled" as a program. The manager's own timeout is replaced by 30 seconds.
    ProcessResult run(const ProcessRequest& request) override {
        ProcessRequest direct = request;
        direct.executable = request.arguments.front();
        direct.arguments.erase(direct.arguments.begin());
        direct.timeout = std::chrono::seconds(30);
        return PosixProcessRunner().run(direct);
    }
};

TEST_F(SystemdServiceManagerTest, TheScriptsInstallOnlyTheCheckedHelperAndRemoveWhatTheyInstalled) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "the scripts give their files to root";
    WithoutPkexec runner;
    const std::string calls = root_ / "systemctl.calls";
    // Replaces the silent systemctl with one that appends its arguments to a file, one call to a
    // line, so the order of calls can be checked afterwards.
    systemctl_ =
        root_.writeExecutable("usr/bin/systemctl", "#!/bin/sh\necho \"$*\" >> '" + calls + "'\n");
    // A configuration in the bundle that would admit a whole group is not what goes in.
    bundle_.write("Contents/Library/LaunchDaemons/com.brivane.performance.privileged-helper.conf",
                  "# @CLIENT_REQUIREMENT@\nBRIVANE_HELPER_CLIENT_REQUIREMENT=group=users\n");
    auto o = options();
    o.runner = &runner;
    SystemdServiceManager(o).registerDaemon(service());

    const std::string installed =
        root_ / "usr/local/libexec/brivane/com.brivane.performance.privileged-helper";
    const std::string unit =
        root_ / "etc/systemd/system/com.brivane.performance.privileged-helper.service";
    const std::string configuration =
        root_ / "etc/brivane/com.brivane.performance.privileged-helper.conf";
    EXPECT_EQ(readText(installed), readText(helper_));
    struct stat info {};
    ASSERT_EQ(::stat(installed.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u);
    // The mask 07777 keeps the setuid, setgid and sticky bits in the comparison, so a helper
    // installed with one of them would fail here.
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    ASSERT_EQ(::stat(configuration.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    EXPECT_NE(readText(unit).find("ExecStart=" + installed + "\n"), std::string::npos);
    // The helper reads what was written, under the same rules.
    const std::string previousRoot = systemRoot();
    setSystemRoot(root_.path());
    const auto read = readDaemonConfiguration(configuration);
    // Put back before the next assertion, because a failing ASSERT leaves the test at once and the
    // changed root would stay in force for later tests.
    setSystemRoot(previousRoot);
    ASSERT_TRUE(read);
    // The space after the number keeps a longer one, such as 5010, from matching.
    EXPECT_NE(read->clientRequirement->find("uid=501 "), std::string::npos);
    // Generating the text again from the requirement that was read must give the file byte for
    // byte, so nothing was added to it on the way.
    EXPECT_EQ(readText(configuration), DaemonConfiguration::text(*read->clientRequirement));
    // The whole log is compared, so these three calls are the only ones. The reload comes first
    // because systemd must read the new unit file before it can restart the service from it.
    EXPECT_EQ(readText(calls),
              "daemon-reload\nenable com.brivane.performance.privileged-helper.service\n"
              "restart com.brivane.performance.privileged-helper.service\n");

    SystemdServiceManager(o).unregisterDaemon(service());
    EXPECT_FALSE(fs::exists(installed) || fs::exists(unit) || fs::exists(configuration));
    // Searched for and not compared whole, because the log still holds the three calls of the
    // registration.
    EXPECT_NE(
        readText(calls).find("disable --now com.brivane.performance.privileged-helper.service\n"
                             "daemon-reload\n"),
        std::string::npos);
}

// Root writes the helper, its unit and its configuration each into a folder reached from
// the system root. A folder on the way that a user could change (a link planted in
// place of one, a parent the user's group or anyone may write, a folder of the user's)
// would let that user swap what the unit starts as root later: nothing is installed,
// anywhere, and the refusal names the folder.
TEST_F(SystemdServiceManagerTest, APlaceAUserCouldChangeGetsNothingInstalled) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "the scripts give their files to root";
    constexpr uid_t kUser = 4301;
    WithoutPkexec runner;
    const std::string calls = root_ / "systemctl.calls";
    systemctl_ =
        root_.writeExecutable("usr/bin/systemctl", "#!/bin/sh\necho \"$*\" >> '" + calls + "'\n");
    // The mode is set in a step of its own because the umask would cut bits from one given at
    // creation, and the refusals quote the exact mode. A failing ASSERT in here leaves only the
    // lambda, not the test.
    const auto folder = [&](const std::string& relative, mode_t mode, uid_t owner = 0) {
        const std::string path = root_.mkdir(relative);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        ASSERT_EQ(::chown(path.c_str(), owner, owner), 0);
    };
    const auto link = [&](const std::string& relative, const std::string& target) {
        ASSERT_EQ(::symlink((root_ / target).c_str(), (root_ / relative).c_str()), 0);
    };
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string refusal;
    };
    const std::string r = root_.path();
    // Modes are quoted in octal with the special bits, so 01777 appears as "mode 1777". The sticky
    // bit does not excuse a folder that anyone may write.
    const Case cases[] = {
        {"a link at the helper's place",
         [&] {
             // The parent is made root's with mode 0755 so that the link below it is the only
             // thing wrong, and the refusal has to name the link.
             folder("usr/local/libexec", 0755);
             link("usr/local/libexec/brivane", "home/alice");
         },
         r + "/usr/local/libexec/brivane is a link."},
        {"a parent its group may write", [&] { folder("usr/local/libexec", 0775); },
         r + "/usr/local/libexec is not root's alone (it belongs to user 0 with mode 775)."},
        {"a parent anyone may write, sticky", [&] { folder("usr/local", 01777); },
         r + "/usr/local is not root's alone (it belongs to user 0 with mode 1777)."},
        {"the helper's folder a user's",
         [&] {
             folder("usr/local/libexec", 0755);
             folder("usr/local/libexec/brivane", 0755, kUser);
         },
         r + "/usr/local/libexec/brivane is not root's alone (it belongs to user 4301 with mode "
             "755)."},
        {"a link on the way to the units",
         [&] {
             // Nothing under usr/local exists in this case. The comparison of the tree below
             // therefore also demands that the helper's folder is not created when only the units'
             // place is at fault.
             folder("etc", 0755);
             link("etc/systemd", "home/alice");
         },
         r + "/etc/systemd is a link."},
        {"a file in place of the configuration's folder",
         [&] {
             folder("etc", 0755);
             root_.write("etc/brivane", "");
         },
         r + "/etc/brivane is not a folder."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes away what the case before made or changed. remove_all deletes a link itself and
        // not what it points to. The rest of usr stays, because systemctl and pkexec live in
        // usr/bin.
        for (const char* made : {"usr/local", "etc", "home"})
            fs::remove_all(root_ / made);
        folder("usr", 0755);
        folder("home/alice", 0755, kUser);
        c.arrange();
        // Taken after the case is arranged, so whatever differs later was done by the
        // registration.
        const testing::TreeSnapshot before = testing::TreeSnapshot::of(root_.path());
        auto o = options();
        o.runner = &runner;
        EXPECT_EQ(
            failureOf([&] { SystemdServiceManager(o).registerDaemon(service()); }),
            "Installing the helper failed (status 66): " + c.refusal + " Nothing was installed.");
        EXPECT_EQ(testing::TreeSnapshot::of(root_.path()).differencesFrom(before),
                  std::vector<std::string>{});
        // The planted links point here, so a file written through one of them would turn up in
        // this folder.
        EXPECT_TRUE(fs::is_empty(root_ / "home/alice"));
        EXPECT_FALSE(fs::exists(calls));
    }
}

TEST_F(SystemdServiceManagerTest, AHelperSwappedAfterItWasExaminedIsNotInstalled) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "the scripts give their files to root";
    // The swap happens between the digest and the copy: in the runner, just before the
    // script starts.
    class SwappingRunner final : public ProcessRunner {
      public:
        // A class local to a function cannot use the fixture's members, so the helper's path is
        // handed in.
        explicit SwappingRunner(std::string helper) : helper_(std::move(helper)) {}
        ProcessResult run(const ProcessRequest& request) override {
            // Truncating rewrites the file in place and keeps its mode, so it is still executable
            // and only its content differs. The request already carries the digest of the first
            // content, which the copy then fails to match.
            std::ofstream(helper_, std::ios::trunc) << "#!/bin/sh\necho swapped\n";
            return WithoutPkexec().run(request);
        }

      private:
        std::string helper_;
    } runner(helper_);
    auto o = options();
    o.runner = &runner;
    EXPECT_EQ(failureOf([&] { SystemdServiceManager(o).registerDaemon(service()); }),
              "Installing the helper failed (status 65): The helper changed while it was being "
              "installed; nothing was installed.");
    EXPECT_FALSE(
        fs::exists(root_ / "usr/local/libexec/brivane/com.brivane.performance.privileged-helper"));
    // Not even a half-finished copy under the name with .new may be left beside the helper's
    // place.
    EXPECT_FALSE(fs::exists(
        root_ / "usr/local/libexec/brivane/com.brivane.performance.privileged-helper.new"));
    EXPECT_FALSE(
        fs::exists(root_ / "etc/systemd/system/com.brivane.performance.privileged-helper.service"));
}

}  // namespace
}  // namespace brivane::platform
