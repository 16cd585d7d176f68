// The junk manager's universal binaries in the real window: selected with the files and
// a runtime, they come last in one scoped removal, after the file and runtime results,
// through the safe removal card. The thinner works over fixture bundles in the home's
// Applications folder; lipo and codesign are a fake process runner, the time an injected
// clock. Also: Cancel at the running-application question ends the whole request.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "app/kit/overlay_host.h"
#include "app/running_app_gate_prompt.h"
#include "app/settings/running_app_prompt.h"
#include "junk/binaries/universal_binary_thinner.h"
#include "junk/binaries/universal_fixture.h"
#include "junk/ui/cards/universal_binary_removal_result_card.h"
#include "junk/ui/cards/universal_binary_safe_removal_card.h"
#include "junk_window_fixture.h"
#include "platform/process/process_runner.h"
#include "scan/execution_mode.h"
#include "shared/running_app_gate.h"
#include "smartcare/smart_care_test_support.h"

namespace brivane::junk::ui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Retention = UniversalBinaryBackupRetention;

// lipo and codesign as the thinner calls them: "-thin" writes a one-architecture file
// where "-output" says, "-verify_arch" and codesign's check pass.
class FakeThinningTools final : public platform::ProcessRunner {
  public:
    // Both paths are only labels. makeThinner() hands them to the thinner and run() compares
    // against them, so nothing is started from them.
    static constexpr const char* kLipo = "/fake/lipo";
    static constexpr const char* kCodesign = "/fake/codesign";

    // Answers each request with a normal exit and status 0, so the thinner never sees a failing
    // tool here. The one side effect is the output file of a five-argument lipo "-thin" call;
    // other requests are just recorded.
    platform::ProcessResult run(const platform::ProcessRequest& request) override {
        {
            std::lock_guard lock(mutex_);
            // Logs the executable with its second argument, for example "/fake/lipo -thin". at(1)
            // throws if a request comes with fewer than two arguments.
            calls_.push_back(request.executable + " " + request.arguments.at(1));
        }
        const auto& arguments = request.arguments;
        // The output path is taken by position, as the fifth argument, which is why the count is
        // checked before arguments[4] is read. The 4096 bytes of 't' carry no fat header, so the
        // written file reads as having no slices.
        if (request.executable == kLipo && arguments.size() == 5 && arguments[1] == "-thin")
            std::ofstream(arguments[4], std::ios::binary) << std::string(4096, 't');
        platform::ProcessResult result;
        result.outcome = platform::ProcessOutcome::exited;
        result.exitStatus = 0;
        return result;
    }
    // Returns a copy made under the lock, so a test can inspect the log without holding the mutex.
    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

  private:
    // Mutable so that the const calls() can lock it. It guards calls_ and nothing else.
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

// Adds two universal applications to the window fixture and replaces the thinner's tools, its
// clock and the running-application gate. The services built in adjust() capture this fixture, so
// they must not be used after it is gone.
class JunkManagerBinariesWindowTest : public testing::JunkManagerWindowFixture {
  protected:
    // Writes both bundles before a test opens its window. Each binary holds an x86_64 and an arm64
    // slice of 8192 bytes.
    JunkManagerBinariesWindowTest() {
        for (const char* name : {"Editor", "Tool"}) {
            const std::string binary = binaryOf(name);
            fs::create_directories(fs::path(binary).parent_path());
            brivane::testing::writeUniversalFile(binary, {{brivane::testing::kCpuX86_64, 8192},
                                                          {brivane::testing::kCpuArm64, 8192}});
            // Hashed straight after writing, so untouched() compares with the bytes as they were
            // before the window did anything.
            hashes_[name] = UniversalBinaryThinner::sha256Hex(platform::FileURL(binary));
        }
    }

    std::string binaryOf(const std::string& app) const {
        return home_.path() + "/Applications/" + app + ".app/Contents/MacOS/" + app;
    }
    // The fixture never creates this folder. expectNothingChanged() relies on that: if it exists,
    // a thinning run made it.
    std::string backupRoot() const {
        return home_.path() + "/Library/Application Support/Brivane/BinaryThinningBackups";
    }
    // Each call builds a new thinner over the same backup folder. The window gets one through
    // adjust(), and a test makes another to read the receipts, which therefore have to come from
    // disk and not from memory.
    std::shared_ptr<UniversalBinaryThinner> makeThinner() {
        UniversalBinaryTools tools;
        tools.lipoPath = FakeThinningTools::kLipo;
        tools.codesignPath = FakeThinningTools::kCodesign;
        auto thinner = std::make_shared<UniversalBinaryThinner>(
            platform::FileURL(backupRoot(), true),
            std::vector<std::string>{home_.path() + "/Applications"}, tools, &tools_);
        // Reads now_ at each call, so the thinner follows the fixture's time and the expiry can be
        // compared exactly.
        thinner->now = [this] { return now_; };
        return thinner;
    }
    // One finding per application, unticked as the scan leaves them.
    ScanNodeList moreSystemJunk() const override {
        // Builds three levels: the Universal Binaries group, a group for each application, and its
        // one finding. The finding's size of 8192 is that of a single slice, not of the whole
        // file.
        ScanNodeList apps;
        for (const char* name : {"Editor", "Tool"}) {
            apps.push_back(brivane::testing::junkGroup(
                name, {makeScanNode({.name = std::string(name) + " \u00B7 arm64",
                                     .path = binaryOf(name),
                                     .category = "Universal Binaries",
                                     .size = 8192,
                                     .isDefaultSelected = false})}));
        }
        return {brivane::testing::junkGroup("Universal Binaries", std::move(apps))};
    }
    // owner_ is read here, once, so a test that wants the running-application question has to set
    // it before open(). Without an owner the services keep the gate and owner lookup they came
    // with.
    void adjust(JunkCleanupServices& services) override {
        services.makeThinner = [this] { return makeThinner(); };
        services.wallNow = [this] { return now_; };
        if (owner_) {
            // Reports the owner when any asked path contains com.example.one, and at most once
            // however many paths match. Other paths, the binaries among them, count as belonging
            // to no running application.
            services.runningAppOwners = [this](const std::vector<std::string>& paths) {
                for (const auto& path : paths) {
                    if (path.find("com.example.one") != std::string::npos)
                        return std::vector<RunningAppOwner>{*owner_};
                }
                return std::vector<RunningAppOwner>{};
            };
            services.gate = gate_;
        }
    }
    // Ticks one kind after another, so the footer's request covers files, a runtime and binaries
    // together.
    void selectEverything() {
        viewAll();
        tickTheRuntime();
        tickFirstRow(JunkCleanupManagerCategory::universalBinaries);
    }
    // The safe removal card at 7 Days, Start, and the result closed.
    void thinAtSevenDays() {
        // The safe removal card must already be the manager's main card, so this runs only after
        // the file and runtime results have been closed.
        auto* safe = qobject_cast<UniversalBinarySafeRemovalCard*>(manager()->card());
        ASSERT_NE(safe, nullptr);
        // Choosing another tile first makes the next click a real change. Otherwise the check
        // below would also pass if 7 Days had been chosen from the start.
        click(safe->tile(Retention::purgeImmediately));
        click(safe->tile(Retention::keepSevenDays));
        EXPECT_EQ(safe->retention(), Retention::keepSevenDays);
        testing::savePicture(*window_->centralWidget(), "manager_window_safe_removal");
        click(safe->actionButton());  // Start
        finishWork();
        // The result appears in lower layer 0 rather than as card(), so it is looked up there.
        auto* result = qobject_cast<UniversalBinaryRemovalResultCard*>(manager()->lowerCard(0));
        ASSERT_NE(result, nullptr);
        testing::savePicture(*window_->centralWidget(), "manager_window_binary_result");
        click(result->dismissButton());  // Close
        finishWork();
        EXPECT_EQ(manager()->lowerCard(0), nullptr);
    }
    // Compares the file's present hash with the one taken in the constructor. at() throws for an
    // application the fixture did not write.
    bool untouched(const std::string& app) const {
        return UniversalBinaryThinner::sha256Hex(platform::FileURL(binaryOf(app))) ==
               hashes_.at(app);
    }
    // Checks each kind of removal by its own trace: cache folders on disk, runtime ids in
    // deleted_, binary hashes, the backup folder and the tool log. Even a mere verify call to a
    // tool would fail it.
    void expectNothingChanged() {
        EXPECT_TRUE(fs::exists(cache("com.example.one")));
        EXPECT_TRUE(fs::exists(cache("com.example.two")));
        EXPECT_TRUE(deleted_.empty());
        EXPECT_TRUE(untouched("Editor"));
        EXPECT_TRUE(untouched("Tool"));
        EXPECT_FALSE(fs::exists(backupRoot()));
        EXPECT_TRUE(tools_.calls().empty());
    }

    // Fixes the machine's architecture, so the outcome does not depend on the computer that runs
    // the tests.
    ScopedMachineArchitecture machine_{UniversalBinaryArchitecture::x86_64};
    FakeThinningTools tools_;
    // A whole second, as receipts keep it.
    std::chrono::system_clock::time_point now_ =
        std::chrono::sys_days{std::chrono::December / 15 / 2026} + 10h;
    std::map<std::string, std::string> hashes_;
    // The running-application question, when a test sets an owner.
    std::optional<RunningAppOwner> owner_;
    // Declared before gate_, whose initializer uses it; members are built in the order they are
    // declared.
    brivane::testing::FakeAppControl control_;
    // The dry-run state is passed as a function because the fixture is built before a test body
    // sets its execution mode. A value read here would be too early.
    std::shared_ptr<RunningAppGate> gate_ =
        std::make_shared<RunningAppGate>(*scheduler_, control_, [] { return isDryRun(); });
};

TEST_F(JunkManagerBinariesWindowTest, FilesThenRuntimesThenBinariesWithSevenDayBackups) {
    open({"brivane"});
    selectEverything();
    removeFilesAndRuntimes(3);
    thinAtSevenDays();
    backToTheReview();

    EXPECT_FALSE(fs::exists(cache("com.example.one")));
    EXPECT_FALSE(fs::exists(cache("com.example.two")));
    // This cache was not part of the request, so its survival shows that the removal kept to what
    // was ticked.
    EXPECT_TRUE(fs::exists(cache("com.example.kept")));
    EXPECT_EQ(deleted_, (std::vector<std::string>{"runtime-ios-16-4"}));
    auto receipts = makeThinner()->loadReceipts();
    // Two receipts here and two different paths in the set below together rule out one binary
    // being thinned twice and the other skipped.
    ASSERT_EQ(receipts.size(), 2u);
    std::set<std::string> thinned;
    for (const auto& receipt : receipts) {
        thinned.insert(receipt.binaryPath);
        EXPECT_EQ(receipt.createdAt, now_);
        EXPECT_EQ(receipt.backupExpiresAt, now_ + std::chrono::days(7)) << receipt.binaryPath;
        // The backup has to hold the original bytes, not the thinned ones, or a restore would
        // bring back the wrong file.
        EXPECT_EQ(UniversalBinaryThinner::sha256Hex(platform::FileURL(receipt.backupPath)),
                  receipt.originalSHA256);
        // The file in place now has no fat header, which shows that the tool's output really
        // replaced the universal binary.
        EXPECT_FALSE(
            UniversalBinaryMachOAnalyzer::readFatSlices(platform::FileURL(receipt.binaryPath)));
    }
    EXPECT_EQ(thinned, (std::set<std::string>{binaryOf("Editor"), binaryOf("Tool")}));
    EXPECT_EQ(tools_.calls().size(), 6u);  // thin, verify and codesign for each
}

TEST_F(JunkManagerBinariesWindowTest, InDryRunTheSameClicksChangeNothing) {
    // Set before the window opens and held to the end of the body, so the removal and the final
    // checks all run in this mode.
    ScopedExecutionMode dryRun(ExecutionMode::dryRun);
    open({"brivane", "--brivane-dry-run"});
    selectEverything();
    removeFilesAndRuntimes(3);
    thinAtSevenDays();
    backToTheReview();
    // The cards and results appeared as in a real run, since the shared helpers assert them; only
    // the effects on disk and the tool calls must be absent.
    expectNothingChanged();
}

TEST_F(JunkManagerBinariesWindowTest, CancelAtTheRunningAppQuestionDropsTheLaterSteps) {
    owner_ = RunningAppOwner{"com.example.one", "Example One"};
    app::MainWindowServices window;
    // The question needs a window to appear in, so the prompt is attached to the gate as soon as
    // the window is made.
    window.windowCreated = [this](app::MainWindow& made) {
        app::installRunningAppGatePrompt(made, gate_);
    };
    open({"brivane"}, std::move(window));
    selectEverything();
    click(manager()->footerButton());
    auto* scoped = qobject_cast<JunkScopedRemovalConfirmationCard*>(manager()->card());
    ASSERT_NE(scoped, nullptr);
    // Three buckets: files, the runtime and the binaries.
    EXPECT_EQ(scoped->bucketCount(), 3);
    click(scoped->actionButton());

    auto* question =
        qobject_cast<settings::RunningAppCleanupModal*>(window_->overlays()->topCard());
    ASSERT_NE(question, nullptr);
    // Two caches were ticked but only com.example.one has an owner, so the question lists a single
    // application.
    ASSERT_EQ(question->rows().size(), 1u);
    EXPECT_EQ(question->rows().front()->owner().displayName, "Example One");
    // The runtime and the binaries wait for the files' answer.
    const JunkManagerController& controller = manager()->controller();
    // The later steps are held in the controller while the question is open: one runtime and the
    // binaries of both applications. Checking this first gives the empty lists after Cancel a
    // meaning.
    EXPECT_EQ(controller.followUpRuntimeTargets().size(), 1u);
    EXPECT_EQ(controller.followUpUBTargets().size(), 2u);
    click(question->findChild<QAbstractButton*>(QStringLiteral("cancel")));
    // The gate drops its prompt within the click itself, before any pending work is run.
    EXPECT_FALSE(gate_->prompt());
    finishWork();

    // No file result, no runtime removal, no safe removal card, nothing left waiting.
    EXPECT_TRUE(controller.followUpRuntimeTargets().empty());
    EXPECT_TRUE(controller.followUpUBTargets().empty());
    EXPECT_EQ(window_->overlays()->topCard(), nullptr);
    EXPECT_EQ(manager()->card(), nullptr);
    EXPECT_EQ(manager()->lowerCard(0), nullptr);
    EXPECT_EQ(manager()->lowerCard(1), nullptr);
    expectNothingChanged();
    // Cancelling ends the request but not the visit: the manager's page is still the one shown.
    EXPECT_EQ(junkPage()->screen(), JunkCleanupScreen::detail);
    backToTheReview();
}

}  // namespace
}  // namespace brivane::junk::ui
