/*
 * Writes property lists and startup folders into the fixture's home and system trees, runs the two
 * launch-item scan tasks over their default roots and compares the reported paths as exact sets.
 * The plist builders make the values, agent() serialises them into the home's LaunchAgents folder,
 * and the fixture's find() picks out single items for field checks. Files have to be in place
 * before the scan that reads them. The last test needs no disk and hands dictionaries straight to
 * the program lookup.
 */
#include "junk/scan/broken_launch_items_scan_tasks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "junk/scan/junk_scan_fixture.h"
#include "platform/plist/plist.h"

namespace brivane {
namespace {

using ::testing::IsEmpty;
using testing::itemPaths;
using ::testing::UnorderedElementsAre;

// A nullopt leaves its key out altogether, while an empty value is still written, so callers can
// test the two apart: label "" gives an empty Label, nullopt gives none. Program and arguments are
// PlistValues rather than strings so that a test can store the wrong type, such as the number 3.
platform::PlistValue launchd(std::optional<platform::PlistValue> program,
                             std::optional<platform::PlistValue> arguments,
                             std::optional<std::string> label = "com.example.job") {
    platform::PlistDictionary plist;
    if (label)
        plist["Label"] = platform::PlistValue(*label);
    if (program)
        plist["Program"] = *program;
    if (arguments)
        plist["ProgramArguments"] = *arguments;
    return platform::PlistValue(plist);
}

platform::PlistValue argumentList(std::vector<std::string> values) {
    platform::PlistArray array;
    for (auto& value : values)
        array.emplace_back(value);
    return platform::PlistValue(array);
}

class BrokenLaunchItemsTest : public testing::JunkScanTest {
  protected:
    void agent(std::string_view name, const platform::PlistValue& plist, bool binary = false) {
        homeTree.file("Library/LaunchAgents/" + std::string(name))
            .contents(binary ? platform::writeBinaryPropertyList(plist)
                             : platform::writeXmlPropertyList(plist));
    }
};

TEST_F(BrokenLaunchItemsTest, ReportsPlistsWhoseAbsoluteProgramIsGone) {
    const std::string present = homeTree.file("bin/present").size(10).path();
    // The link itself exists and only its target is gone, so it counts as missing only when the
    // check follows links.
    homeTree.symlink("bin/dangling", homePath("bin/nowhere"));
    agent("missing.plist", launchd(platform::PlistValue(homePath("bin/gone")), std::nullopt));
    // Only the first argument names the program; "-x" is there to be ignored. The true writes the
    // binary format, so both encodings are read.
    agent("binary.plist", launchd(std::nullopt, argumentList({homePath("bin/gone2"), "-x"})), true);
    // The tilde has to be expanded before the path can count as absolute. The empty label is
    // expected back as an empty display name, not replaced by the file name.
    agent("tilde.plist", launchd(std::nullopt, argumentList({"~/bin/gone3"}), ""));
    agent("dangling.plist",
          launchd(platform::PlistValue(homePath("bin/dangling")), std::nullopt, std::nullopt));
    // Program wins over the arguments.
    agent("programwins.plist",
          launchd(platform::PlistValue(present), argumentList({homePath("bin/gone")})));
    agent("present.plist", launchd(std::nullopt, argumentList({"~/bin/present"})));
    // A bare command name gives no absolute path to look for, so the item is left out although
    // nothing by that name was created.
    agent("bare.plist", launchd(platform::PlistValue("gone-command"), std::nullopt));
    // ProgramArguments holds a string instead of an array, which yields no program at all, so the
    // missing path in it is not noticed.
    agent("stringargs.plist", launchd(std::nullopt, platform::PlistValue(homePath("bin/gone"))));
    agent("noprogram.plist", launchd(std::nullopt, std::nullopt));
    // Same plist as missing.plist, so the file name alone keeps this one out of the findings.
    agent("com.brivane.helper.plist",
          launchd(platform::PlistValue(homePath("bin/gone")), std::nullopt));
    // Again the content of missing.plist; the extension match is case-sensitive.
    agent("upper.PLIST", launchd(platform::PlistValue(homePath("bin/gone")), std::nullopt));
    // A launchd plist that cannot be parsed is skipped, whereas the startup items test below
    // expects an unparsable list to be reported.
    homeTree.file("Library/LaunchAgents/unparsable.plist").contents("<plist><dict>");
    systemTree.file("Library/LaunchDaemons/d.plist")
        .contents(platform::writeXmlPropertyList(
            launchd(platform::PlistValue(systemPath("gone")), std::nullopt)));

    const auto items =
        BrokenLaunchdAgentsItemsScanTask(BrokenLaunchdAgentsItemsScanTask::defaultScanRoots())
            .scan({});

    const std::string agents = homePath("Library/LaunchAgents/");
    EXPECT_THAT(itemPaths(items),
                UnorderedElementsAre(agents + "missing.plist", agents + "binary.plist",
                                     agents + "tilde.plist", agents + "dangling.plist",
                                     systemPath("Library/LaunchDaemons/d.plist")));
    const ScanItem* missing = find(items, agents + "missing.plist");
    EXPECT_EQ(missing->displayName, "com.example.job");
    EXPECT_EQ(missing->subCategory, "LaunchAgents");
    EXPECT_EQ(missing->category, "Broken Launchd Items");
    EXPECT_EQ(missing->containerURL->path(), homePath("Library/LaunchAgents"));
    EXPECT_GE(missing->size, 1);
    EXPECT_EQ(missing->classification->reason, RemovalReason::brokenLoginItem);
    EXPECT_EQ(find(items, agents + "tilde.plist")->displayName, "");
    // Without a Label the name falls back to the file name less its extension.
    EXPECT_EQ(find(items, agents + "dangling.plist")->displayName, "dangling");
    EXPECT_EQ(find(items, systemPath("Library/LaunchDaemons/d.plist"))->subCategory,
              "LaunchDaemons");
}

// A startup item is sound when its folder holds a tool of the folder's own name and a parameter
// list that parses. Each broken folder fails one part of that, and Empty fails both; the loose
// file is no folder and is passed over.
TEST_F(BrokenLaunchItemsTest, ReportsStartupItemsMissingTheirPartsOrWithAnUnreadableList) {
    const std::string root = "Library/StartupItems/";
    // No parameter keys are set: for the Good folder it is enough that the list parses.
    const std::string goodList = platform::writeXmlPropertyList(platform::PlistValue());
    systemTree.file(root + "Good/Good").size(10);
    systemTree.file(root + "Good/StartupParameters.plist").contents(goodList);
    systemTree.file(root + "BadList/BadList").size(10);
    systemTree.file(root + "BadList/StartupParameters.plist").contents("<plist><dict>");
    systemTree.file(root + "NoList/NoList").size(10);
    systemTree.file(root + "NoTool/StartupParameters.plist").contents(goodList);
    systemTree.folder(root + "Empty");
    systemTree.file(root + "loose-file").size(10);

    const auto items =
        BrokenStartupItemsScanTask(BrokenStartupItemsScanTask::defaultScanRoots(), adapter)
            .scan({});

    EXPECT_THAT(itemPaths(items),
                UnorderedElementsAre(systemPath(root + "BadList"), systemPath(root + "NoList"),
                                     systemPath(root + "NoTool"), systemPath(root + "Empty")));
    const ScanItem* empty = find(items, systemPath(root + "Empty"));
    // A folder with nothing in it is reported with size 1, not 0.
    EXPECT_EQ(empty->size, 1);
    EXPECT_EQ(empty->subCategory, "StartupItems");
    EXPECT_EQ(empty->displayName, "Empty");
    EXPECT_EQ(empty->category, "Broken StartupItems");
}

TEST(LaunchdProgramPathTest, TakesProgramThenTheFirstArgument) {
    const auto program = [](const platform::PlistValue& plist) {
        return BrokenLaunchdAgentsItemsScanTask::launchdProgramPath(plist.dictionary());
    };
    EXPECT_EQ(program(launchd(platform::PlistValue("/a"), argumentList({"/b"}))), "/a");
    // Program wins only when it is a non-empty string; an empty one, or the number on the next
    // line, falls through to the first argument.
    EXPECT_EQ(program(launchd(platform::PlistValue(""), argumentList({"/b"}))), "/b");
    EXPECT_EQ(program(launchd(platform::PlistValue(3), argumentList({"/b"}))), "/b");
    EXPECT_EQ(program(launchd(std::nullopt, argumentList({""}))), std::nullopt);
    EXPECT_EQ(program(launchd(std::nullopt, argumentList({}))), std::nullopt);
    EXPECT_EQ(program(launchd(std::nullopt, platform::PlistValue("/b"))), std::nullopt);
}

}  // namespace
}  // namespace brivane
