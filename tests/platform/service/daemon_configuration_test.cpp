/*
 * Checks how a daemon's configuration text is parsed, how it is generated, and under which
 * conditions its file is accepted from disk. The first two tests work on strings alone, while the
 * file test builds a tree under a temporary system root and spoils one condition at a time.
 * Refusals are compared as message text, obtained by running the call and catching the
 * configuration error. The steps of the file test share one tree, so each spoiled condition is put
 * right before the next one is set up.
 */
#include "platform/service/daemon_configuration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace brivane::platform {
namespace {

namespace fs = std::filesystem;

// A call that returns normally gives "no error", so a refusal that fails to happen shows up as a
// text mismatch. Exceptions of other types pass through and fail the test.
std::string failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const DaemonConfigurationError& error) {
        return error.description();
    }
    return "no error";
}

TEST(DaemonConfigurationTest, ParsesSettingsAndRefusesWhatItDoesNotKnow) {
    EXPECT_EQ(
        DaemonConfiguration::parse("# who may connect\n\n"
                                   "  BRIVANE_HELPER_CLIENT_REQUIREMENT=uid=501 exe=\"/a b\"\n")
            .clientRequirement,
        "uid=501 exe=\"/a b\"");
    EXPECT_EQ(DaemonConfiguration::parse("# nothing\n").clientRequirement, std::nullopt);
    // A value keeps its '=' signs; the helper trims it as it trims the environment's.
    EXPECT_EQ(DaemonConfiguration::parse("BRIVANE_HELPER_CLIENT_REQUIREMENT= uid=1 \r\n")
                  .clientRequirement,
              " uid=1 \r");

    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"uid=501\n", "Line 1 of the configuration has the unknown key \"uid\"."},
        {"# c\nBRIVANE_HELPER_CLIENT_REQUIREMENT\n",
         "Line 2 of the configuration is not KEY=value."},
        {"BRIVANE_HELPER_CLIENT_REQUIREMENT=uid=1\nBRIVANE_HELPER_CLIENT_REQUIREMENT=uid=2\n",
         "Line 2 of the configuration repeats the key BRIVANE_HELPER_CLIENT_REQUIREMENT."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failureOf([&] { DaemonConfiguration::parse(c.text); }), c.error);
}

TEST(DaemonConfigurationTest, ItsTextNamesTheRequirementAloneOnItsLine) {
    const std::string text = DaemonConfiguration::text("uid=501 exe=\"/opt/b\" sha256=ab");
    EXPECT_EQ(DaemonConfiguration::parse(text).clientRequirement,
              "uid=501 exe=\"/opt/b\" sha256=ab");
    // Comments and the one setting, nothing else.
    std::size_t settings = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        // Without this stop, npos + 1 would wrap to 0 and the loop would start over for ever. A
        // blank line would count as a setting, since only lines starting with '#' are left out.
        ASSERT_NE(end, std::string::npos) << "the text ends with a line feed";
        const std::string line = text.substr(at, end - at);
        if (!line.starts_with("#"))
            ++settings;
        at = end + 1;
    }
    EXPECT_EQ(settings, 1u);
    // Written out as it stands, this value would put "group=sudo" on a line of its own in the
    // file.
    EXPECT_EQ(failureOf([] { DaemonConfiguration::text("uid=1\ngroup=sudo"); }),
              "The client requirement holds a line break.");
    EXPECT_EQ(failureOf([] { DaemonConfiguration::text("uid=1\rgroup=sudo"); }),
              "The client requirement holds a line break.");
}

class DaemonConfigurationFileTest : public ::testing::Test {
  protected:
    DaemonConfigurationFileTest() { ::chmod(root_.path().c_str(), 0755); }

    std::string path() const { return daemonConfigurationPath("com.example.daemon"); }
    void writeConfiguration(const std::string& text) {
        fs::create_directories(root_.path() + "/etc/brivane");
        root_.dir().write("etc/brivane/com.example.daemon.conf", text);
    }

    testing::ScopedSystemRoot root_;
};

TEST_F(DaemonConfigurationFileTest, OnlyAFileNobodyElseCanChangeIsRead) {
    EXPECT_EQ(path(), root_.path() + "/etc/brivane/com.example.daemon.conf");
    EXPECT_EQ(readDaemonConfiguration(path()), std::nullopt);  // no folder
    fs::create_directories(root_.path() + "/etc/brivane");
    EXPECT_EQ(readDaemonConfiguration(path()), std::nullopt);  // no file

    // The mode is set explicitly after writing because the umask decides what a new file gets:
    // with umask 002 it could be 0664, which is refused below.
    writeConfiguration("BRIVANE_HELPER_CLIENT_REQUIREMENT=uid=501\n");
    ::chmod(path().c_str(), 0644);
    ASSERT_TRUE(readDaemonConfiguration(path()));
    EXPECT_EQ(readDaemonConfiguration(path())->clientRequirement, "uid=501");

    const std::string prefix = "The configuration file " + path();
    ::chmod(path().c_str(), 0664);
    EXPECT_EQ(failureOf([&] { readDaemonConfiguration(path()); }),
              prefix + " can be changed by other users.");
    ::chmod(path().c_str(), 0644);

    fs::create_hard_link(path(), root_.path() + "/etc/other-name");
    EXPECT_EQ(failureOf([&] { readDaemonConfiguration(path()); }),
              prefix + " has more than one name.");
    fs::remove(root_.path() + "/etc/other-name");

    ::chmod((root_.path() + "/etc/brivane").c_str(), 0777);
    EXPECT_NE(failureOf([&] { readDaemonConfiguration(path()); }).find("cannot be trusted"),
              std::string::npos);
    ::chmod((root_.path() + "/etc/brivane").c_str(), 0755);

    // A link in the file's place, or on the way, is never followed.
    const std::string real =
        root_.dir().write("elsewhere.conf", "BRIVANE_HELPER_CLIENT_REQUIREMENT=uid=0\n");
    // The linked file holds a valid setting, so following the link would return a configuration
    // and failureOf would answer "no error".
    fs::remove(path());
    fs::create_symlink(real, path());
    EXPECT_NE(failureOf([&] { readDaemonConfiguration(path()); }).find("cannot be trusted"),
              std::string::npos);
    fs::remove(path());
    // The configuration file is already gone, so following this link would find no file and raise
    // nothing. The refusal can come only from the linked folder.
    fs::rename(root_.path() + "/etc/brivane", root_.path() + "/etc/real");
    fs::create_directory_symlink(root_.path() + "/etc/real", root_.path() + "/etc/brivane");
    EXPECT_NE(failureOf([&] { readDaemonConfiguration(path()); }).find("cannot be trusted"),
              std::string::npos);

    fs::remove(root_.path() + "/etc/brivane");
    writeConfiguration("uid=501\n");
    EXPECT_EQ(failureOf([&] { readDaemonConfiguration(path()); }),
              prefix + ": Line 1 of the configuration has the unknown key \"uid\".");
}

}  // namespace
}  // namespace brivane::platform
