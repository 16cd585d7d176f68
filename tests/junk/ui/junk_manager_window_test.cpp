// The junk manager in the real window over the real view model and removal, its scan
// and runtime deletion replaced by doubles over a fixture home: View All, files and a
// simulator runtime selected by clicks, one Remove through the card that lists both, the
// file result and then the runtime result closed in turn, and Back to the review.
#include <gtest/gtest.h>

#include <filesystem>

#include "junk_window_fixture.h"
#include "scan/execution_mode.h"

namespace brivane::junk::ui {
namespace {

namespace fs = std::filesystem;

class JunkManagerWindowTest : public testing::JunkManagerWindowFixture {};

TEST_F(JunkManagerWindowTest, ViewAllRemoveFilesAndARuntimeAndBackToTheReview) {
    open({"brivane"});
    viewAll();
    tickTheRuntime();
    removeFilesAndRuntimes(2);
    backToTheReview();
    EXPECT_FALSE(fs::exists(cache("com.example.one")));
    EXPECT_FALSE(fs::exists(cache("com.example.two")));
    EXPECT_TRUE(fs::exists(cache("com.example.kept")));
    EXPECT_EQ(deleted_, (std::vector<std::string>{"runtime-ios-16-4"}));
}

TEST_F(JunkManagerWindowTest, InDryRunTheSameClicksChangeNothing) {
    ScopedExecutionMode dryRun(ExecutionMode::dryRun);
    open({"brivane", "--brivane-dry-run"});
    viewAll();
    tickTheRuntime();
    removeFilesAndRuntimes(2);
    backToTheReview();
    EXPECT_TRUE(fs::exists(cache("com.example.one")));
    EXPECT_TRUE(fs::exists(cache("com.example.two")));
    EXPECT_TRUE(deleted_.empty());
}

}  // namespace
}  // namespace brivane::junk::ui
