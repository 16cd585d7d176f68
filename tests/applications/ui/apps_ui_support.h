// What the applications screen tests share: a view model over the headless harness
// whose uninstaller answers from a table, a frozen frame clock, and pictures of a screen
// on the window's dark stage.
#pragma once

#include <QImage>
#include <QVBoxLayout>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "app/appearance.h"
#include "app/kit/frame_clock.h"
#include "app/kit/kit_test_support.h"
#include "applications/viewmodel/view_model_harness.h"

namespace brivane::apps_ui::testing {

using brivane::testing::makeApp;
using Result = UninstallationOutcome::ResourceResult;

// Outcomes by application path; an application without an entry has everything removed,
// its bundle last, each freeing its size.
struct TableUninstaller {
    std::map<std::string, std::vector<std::pair<std::string, Result>>> outcomes;
    // Paths of those outcomes that someone else had removed first.
    std::set<std::string> gone;

    ApplicationsViewModel::Uninstaller make() {
        return [this](const ApplicationModel& app, const std::set<std::string>& excluded,
                      const std::function<void(const std::string&)>&) {
            UninstallationReport report;
            report.app = app;
            const auto found = outcomes.find(app.url.path());
            if (found != outcomes.end()) {
                for (const auto& [path, result] : found->second) {
                    UninstallationOutcome outcome;
                    outcome.resource.url = platform::FileURL(path);
                    outcome.resource.kind = AppResource::Kind::cache;
                    outcome.result = result;
                    outcome.alreadyGone = gone.count(path) != 0;
                    report.outcomes.push_back(outcome);
                }
                return report;
            }
            for (const AppResource& resource : app.resources) {
                if (excluded.count(resource.url.path()))
                    continue;
                UninstallationOutcome outcome;
                outcome.resource = resource;
                outcome.result = Result::removed();
                report.outcomes.push_back(outcome);
            }
            UninstallationOutcome bundle;
            bundle.resource.url = app.url;
            bundle.resource.size = app.bundleSize;
            bundle.result = Result::removed();
            report.outcomes.push_back(bundle);
            return report;
        };
    }
};

struct ScreenHarness {
    brivane::testing::ViewModelHarness h;
    TableUninstaller uninstaller;
    // What a scan reports as it goes, and what it finds.
    std::string scanPath;
    ApplicationsScanOutput scanOutput;

    ScreenHarness() {
        // The application's own dark look, so alerts read as they do in the window.
        app::applyDarkAppearance(kit::testing::application());
        kit::FrameClock::shared().freeze(0);
        h.services.scanApplications = [this](const ScanProgress& progress) {
            if (!scanPath.empty())
                progress(scanPath);
            return scanOutput;
        };
        h.services.makeUninstaller = [this](const std::vector<ApplicationModel>&) {
            return uninstaller.make();
        };
        h.make();
    }
    ~ScreenHarness() { kit::FrameClock::shared().unfreeze(); }

    ApplicationsViewModel& vm() { return *h.vm; }

    void install(std::vector<ApplicationModel> apps) {
        ApplicationsReport report = vm().report();
        report.applications = std::move(apps);
        vm().setReport(report);
    }
    void selectAll() {
        for (const auto& app : vm().report().applications)
            vm().toggleAppSelection(app);
    }
    // Runs the batch's children and their hops until the run is over.
    void finish() { h.drain(); }
    // Starts a scan and stops where its path shows, the engine done, its result waiting.
    void scanUntilPath() {
        vm().startScan();
        h.scheduler->advance(ApplicationsViewModel::kScanStartDelay);
        h.background.runOne();
        h.scheduler->advance(std::chrono::milliseconds(40));
    }
    void scanToReview() {
        scanUntilPath();
        h.drain();
    }
    // The helper refuses every move to the Trash for want of an administrator.
    void helperWantsAnAdministrator() {
        h.services.privilegedTrash = [](const std::string&, const std::string&,
                                        const std::optional<platform::EntryIdentity>&) {
            PrivilegedTrashAnswer answer;
            answer.kind = PrivilegedTrashAnswer::Case::administratorNeeded;
            return answer;
        };
        h.make();
    }
};

// The widget on the dark stage at `size`, laid out and painted; saved under `name`.
inline QImage shoot(QWidget& widget, QSize size, const std::string& name) {
    kit::testing::Stage stage(size, ThemeColor::applications);
    auto* layout = new QVBoxLayout(&stage);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget* previous = widget.parentWidget();
    layout->addWidget(&widget);
    widget.show();
    const QImage image = kit::testing::picture(stage);
    kit::testing::saveArtifact(image, name);
    // Back on its own, shown at the same size, for the checks that follow.
    layout->removeWidget(&widget);
    widget.setParent(previous);
    widget.resize(size);
    widget.show();
    QApplication::processEvents();
    return image;
}

}  // namespace brivane::apps_ui::testing
