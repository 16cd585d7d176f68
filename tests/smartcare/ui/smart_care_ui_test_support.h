// What the Smart Care screen tests share: the application with the product's look, a
// stage painted like the window behind the Smart Care page, a real scanner over scripted
// engines on a virtual clock, settling on the frozen frame clock, and pictures saved among
// the test artifacts.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <string>

#include "app/appearance.h"
#include "app/core/theme_color.h"
#include "app/kit/frame_clock.h"
#include "app/kit/kit_color.h"
#include "junk/removal/junk_removal_executor_environment.h"
#include "platform/dispatch/scheduler.h"
#include "smart_care_test_support.h"
#include "smartcare/smart_care_modules.h"
#include "smartcare/smart_care_scanner.h"
#include "smartcare/ui/smart_care_view.h"
#include "support/temp_dir.h"
#include "support_qt/qt_application.h"
#include "support_qt/themed_stage.h"

namespace brivane::smartcare::ui::testing {

inline QApplication& application() {
    return brivane::testing::qtApplication(
        [](QApplication& app) { app::applyDarkAppearance(app); });
}

class SmartCareStage : public brivane::testing::ThemedStage {
  public:
    explicit SmartCareStage(QSize size) : ThemedStage(size, ThemeColor::smartCare) {}
};

// The scanner over four scripted engines, dry run, on a virtual clock.
class ScannerRig {
  public:
    // Live, the clean removes and moves files of the fixture home for real.
    explicit ScannerRig(bool dryRun = true) {
        services_->isDryRun = [dryRun] { return dryRun; };
        if (dryRun) {
            // The junk removal takes the mode from its environment, as the product's
            // process-wide switch sets both.
            services_->junkEnvironment = []() -> const JunkRemovalExecutorEnvironment& {
                static const JunkRemovalExecutorEnvironment environment = [] {
                    JunkRemovalExecutorEnvironment dry = JunkRemovalExecutorEnvironment::live();
                    dry.executionMode = ExecutionMode::dryRun;
                    return dry;
                }();
                return environment;
            };
        }
        services_->clutterScope = [this] { return home_.path() + "/Downloads"; };
        services_->clutterDryRunPause = std::chrono::milliseconds(50);
        services_->junkDryRunPause = std::chrono::milliseconds(50);
        SmartCareModuleParts parts;
        parts.scheduler = &scheduler;
        parts.services = services_;
        parts.pathRing = ring_;
        parts.junkEngine = junk;
        parts.performanceEngine = performance;
        parts.appsEngine = apps;
        parts.clutterEngine = clutter;
        SmartCareScanner::Dependencies deps;
        deps.scheduler = &scheduler;
        deps.gate = std::make_shared<RunningAppGate>(scheduler, control_, [] { return true; });
        deps.ownersForPaths = [](const std::vector<std::string>&) {
            return std::vector<RunningAppOwner>{};
        };
        deps.checkFullDiskAccess = [this] { return granted; };
        deps.isDryRun = [dryRun] { return dryRun; };
        deps.beginJunkDiagnosticsSession = [] {};
        deps.pathRing = ring_;
        scanner = SmartCareScanner::make(defaultModules(parts), deps);
        scanner->minimumModuleDuration = std::chrono::milliseconds(200);
        scanner->preflightDuration = std::chrono::milliseconds(10);
    }
    ~ScannerRig() {
        scanner->reset();
        scheduler.setBackgroundHeld(false);
        while (scheduler.runOneHeldBackground()) {
        }
        scheduler.advance(std::chrono::hours(1));
    }

    // Two junk files in the home's caches, as the junk scan reports them.
    std::vector<ScanItem> cacheItems() {
        std::vector<ScanItem> items;
        for (const char* name : {"a.db", "b.db"}) {
            const auto path =
                home_.dir().write(std::string("Library/Caches/com.example/") + name, "0123456789");
            ScanItem item = brivane::testing::makeItem(path, 10'000'000, true, "Caches");
            item.classification = brivane::testing::junkClassification();
            item.displayName = name;
            items.push_back(item);
        }
        return items;
    }

    // Junk files in the home's caches, a duplicate download; the other two find nothing.
    void scriptFindings() {
        std::vector<ScanItem> items = cacheItems();
        junk->answer(brivane::testing::resultOf(items, true, "20 MB", "Cleanable"));
        scriptDuplicates(false);
    }

    // Junk in the caches and two items in the home's Trash, as the Trash scan reports
    // them, every one selected; a duplicate download.
    void scriptFindingsWithTrash() {
        std::vector<ScanItem> items = cacheItems();
        for (const char* name : {"old report.pdf", "holiday photos"}) {
            const auto path =
                home_.dir().write(std::string(".local/share/Trash/files/") + name, "trashed");
            ScanItem item = brivane::testing::makeItem(path, 190'500, true, "System Trash");
            item.classification = brivane::testing::trashClassification();
            item.displayName = name;
            items.push_back(item);
        }
        junk->answer(brivane::testing::resultOf(items, true, "20.4 MB of junk", "Cleanable"));
        scriptDuplicates(false);
    }

    // A duplicate download and its original, the original kept unless `everyCopy`.
    void scriptDuplicates(bool everyCopy) {
        std::vector<ScanItem> copies;
        for (const char* name : {"copy (1).bin", "copy.bin"}) {
            const auto path = home_.dir().write(std::string("Downloads/") + name, "duplicate");
            // Marked as the clutter scan marks its findings, so the clean takes it as scanned.
            ScanItem copy =
                brivane::testing::makeItem(path, 9, everyCopy || copies.empty(), "Downloads");
            copy.semanticCategory = kClutterFileSemanticCategory;
            copy.semanticValue = clutterFileIdentity(path);
            copy.subCategory = "e_copy";  // the duplicate engine's group
            copies.push_back(copy);
        }
        clutter->answer(brivane::testing::resultOf(copies, true, "1 duplicate", "Removable"));
    }

    AnyScannerModulePtr module(const std::string& id) const {
        for (const auto& m : scanner->modules()) {
            if (m->id() == id) {
                return m;
            }
        }
        return nullptr;
    }
    // Puts the module's wrapped state as a scan would have left it.
    void setStatus(const std::string& id, ModuleStatus status) {
        module(id)->module()->setStatus(status);
        module(id)->syncFinalState();
    }
    std::string home() const { return home_.path(); }
    // A path the running scan reports, as an engine pushes it.
    void reportPath(std::string_view path) { ring_->push(path); }
    // Starts the clean and holds the background work from the moment it starts cleaning, so
    // the cleaning screen stays to be looked at; setBackgroundHeld(false) lets it go on.
    bool startCleaningHeld() {
        platform::ScopedConnection hold =
            scanner->stateChanged().connect([this](const SmartCareState& state) {
                if (state.is(SmartCareState::Case::cleaning)) {
                    scheduler.setBackgroundHeld(true);
                }
            });
        scanner->runSelectedActions();
        return advanceUntil([&] { return scanner->state().is(SmartCareState::Case::cleaning); });
    }
    bool advanceUntil(const std::function<bool()>& done) {
        return scheduler.advanceUntil(done, std::chrono::hours(1));
    }
    void scanToReview() {
        scanner->startScan();
        advanceUntil([&] { return !scanner->scanTask(); });
    }

    platform::VirtualScheduler scheduler;
    std::shared_ptr<brivane::testing::ScriptedEngine> junk =
        std::make_shared<brivane::testing::ScriptedEngine>();
    std::shared_ptr<brivane::testing::ScriptedEngine> performance =
        std::make_shared<brivane::testing::ScriptedEngine>();
    std::shared_ptr<brivane::testing::ScriptedEngine> apps =
        std::make_shared<brivane::testing::ScriptedEngine>();
    std::shared_ptr<brivane::testing::ScriptedEngine> clutter =
        std::make_shared<brivane::testing::ScriptedEngine>();
    std::shared_ptr<SmartCareScanner> scanner;
    bool granted = true;

  private:
    brivane::testing::ScopedHome home_;
    brivane::testing::FakeAppControl control_;
    std::shared_ptr<SmartCareActionServices> services_ =
        std::make_shared<SmartCareActionServices>();
    std::shared_ptr<PathRingBuffer> ring_ = std::make_shared<PathRingBuffer>();
};

inline void settle(platform::VirtualScheduler* scheduler = nullptr) {
    for (int i = 0; i < 4; ++i) {
        if (scheduler != nullptr) {
            scheduler->runUntilIdle();
        }
        QApplication::processEvents();
        kit::FrameClock::shared().advance(1.0);
    }
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

inline std::string saveSmartCarePicture(QWidget& widget, const std::string& name) {
    const auto folder = std::filesystem::path(BRIVANE_TEST_ARTIFACTS);
    std::filesystem::create_directories(folder);
    const std::string file = (folder / ("smartcare_" + name + ".png")).string();
    widget.grab().save(QString::fromStdString(file), "PNG");
    return file;
}

// A Smart Care screen on a stage, on the frozen frame clock, over the rig's scanner.
class SmartCareScreenFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        application();
        kit::FrameClock::shared().freeze(1000);
    }
    void TearDown() override {
        view_.reset();
        stage_.reset();
        kit::FrameClock::shared().unfreeze();
    }
    void show(QSize size = QSize(1100, 760),
              SmartCareView::Actions actions = {[](const AnyScannerModulePtr&) {}, [] {}}) {
        view_.reset();
        stage_ = std::make_unique<SmartCareStage>(size);
        view_.reset(new SmartCareView(rig_.scanner, std::move(actions), stage_.get()));
        view_->setGeometry(stage_->rect());
        stage_->show();
        settle(&rig_.scheduler);
    }

    ScannerRig rig_;
    std::unique_ptr<SmartCareStage> stage_;
    std::unique_ptr<SmartCareView> view_;
};

}  // namespace brivane::smartcare::ui::testing
