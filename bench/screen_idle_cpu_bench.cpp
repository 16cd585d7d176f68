// What each screen costs the processor while nothing happens on it: the screen is brought
// to its state over fixture data in an offscreen window, left a moment for its springs and
// fades to end, and then the process's CPU time (every thread's, not wall time) is read
// over ten seconds of the event loop, as a share of one core.
//
//   QT_QPA_PLATFORM=offscreen screen_idle_cpu_bench [--seconds N] [--paints] [--pictures DIR]
//                                                  [--window WxH] [--frames N] [--settle S]
//                                                  [screen-name ...]
//
// --window WxH opens the Smart Care screens in a window of that size.
// --settle S waits S seconds (2.5 unless given) for the screen to come to rest.
// --pictures DIR saves each screen as it rests, to check the scene is the one meant: as
// painted afresh (NAME.png) and as the window shows it (NAME.shown.png).
// --paints also lists, per widget, how many paint events it took over the measured time and
// how many pixels they covered: where a frame's work goes.
// --frames N instead freezes the frame clock once the screen rests and steps it N frames of
// a sixtieth of a second, painting after each, and prints the CPU time a frame took: the
// same frames every run, to count under `valgrind --tool=callgrind --collect-atstart=no
// --toggle-collect='*runFrozenFrames*'`. Where the kernel lets a process count its own
// instructions, it prints too the user-space instructions the main thread ran a frame: a
// figure the machine's load does not move.
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QBackingStore>
#include <QEventLoop>
#include <QPaintEvent>
#include <QScreen>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/appearance.h"
#include "app/core/app_router.h"
#include "app/kit/frame_clock.h"
#include "app/main_window.h"
#include "app/shell/ui/ambient_background_view.h"
#include "app/shell/ui/hero_action_button.h"
#include "app/smart_care_pages.h"
#include "applications/ui/applications_view.h"
#include "applications/viewmodel/view_model_harness.h"
#include "bench_clock.h"
#include "clutter/ui/clutter_view.h"
#include "clutter/viewmodel/clutter_view_model.h"
#include "junk/ui/junk_cleanup_view.h"
#include "junk/ui/junk_execution_view.h"
#include "junk/viewmodel/junk_cleanup_view_model.h"
#include "junk/viewmodel/junk_review_controller.h"
#include "junk/viewmodel/junk_test_support.h"
#include "performance/ui/performance_optimization_view.h"
#include "performance/viewmodel/performance_optimization_view_model.h"
#include "platform/dispatch/scheduler.h"
#include "scan/scan_engine_result.h"
#include "scan/scan_task.h"
#include "scan/scan_tree_builder.h"
#include "shared/running_app_control.h"
#include "shared/running_app_gate.h"
#include "smartcare/smart_care_action_services.h"
#include "smartcare/smart_care_modules.h"
#include "smartcare/smart_care_scanner.h"
#include "temporary_tree.h"

namespace brivane::bench {
namespace {

// The Smart Care screens' window size: the product's default, or what --window asks for.
QSize& smartCareWindowSize() {
    // One static shared through a reference: main writes to it while reading --window, and each
    // SmartCareWindow reads it when built. The feature screens do not use it, since FeatureStage
    // takes the default size directly.
    static QSize size(app::kDefaultWindowWidth, app::kDefaultWindowHeight);
    return size;
}

// Long enough for the slowest spring or fade of a screen to come to rest (--settle changes
// it: under valgrind the event loop steps its animations far fewer times a second).
constexpr double kSettleSeconds = 2.5;

// The window as its backing store holds it, every pixel: the offscreen screen's grab is
// cut to the window's size in points, a corner of it at a pixel ratio above 1.
QImage shownPicture(QWidget& window) {
    QBackingStore* store = window.backingStore();
    QPaintDevice* device = store != nullptr ? store->paintDevice() : nullptr;
    // The cast below holds only when the store paints into a QImage, so the device type is checked
    // first. copy() takes the pixels themselves, so later paints into the store leave the picture
    // as it was.
    if (device != nullptr && device->devType() == QInternal::Image) {
        return static_cast<QImage*>(device)->copy();
    }
    // Reached when the window has no backing store yet, or one that is not an image.
    return window.screen()->grabWindow(window.winId()).toImage();
}

// Sums the CPU time of all threads, so a share computed from it can pass 100% when several threads
// are busy. A reading of 2 s and 500,000,000 ns comes back as 2.5; a cost is the difference of two
// readings.
double processCpuSeconds() {
    timespec spent{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &spent);
    return static_cast<double>(spent.tv_sec) + static_cast<double>(spent.tv_nsec) * 1e-9;
}

// Counts the user-space instructions of the calling thread while it is on.
class InstructionCounter {
  public:
    // Opens one counter and keeps its descriptor for the object's life. If the kernel refuses, fd_
    // is negative, start does nothing and stop returns 0, so callers need no separate path.
    InstructionCounter() {
        perf_event_attr attr{};
        attr.type = PERF_TYPE_HARDWARE;
        // The kernel reads this to learn which layout of the structure the program was built with.
        attr.size = sizeof(attr);
        attr.config = PERF_COUNT_HW_INSTRUCTIONS;
        // Opened stopped, so nothing is counted until start enables it.
        attr.disabled = 1;
        // Leaves out work done inside the kernel. Besides giving a steadier figure, this lets the
        // event open on systems that allow an ordinary user to count only user-space code.
        attr.exclude_kernel = 1;
        attr.exclude_hv = 1;
        // The arguments mean the calling thread, on any CPU, in no event group and with no flags.
        // Worker threads are therefore not in the count, unlike in processCpuSeconds.
        fd_ = static_cast<int>(::syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
    }
    ~InstructionCounter() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // The object owns its descriptor; a copy would close the same one a second time.
    InstructionCounter(const InstructionCounter&) = delete;
    InstructionCounter& operator=(const InstructionCounter&) = delete;
    // Tells a counter that could not be opened apart from a count of 0, which stop alone cannot
    // do.
    bool works() const { return fd_ >= 0; }
    void start() {
        if (fd_ >= 0) {
            ::ioctl(fd_, PERF_EVENT_IOC_RESET, 0);
            ::ioctl(fd_, PERF_EVENT_IOC_ENABLE, 0);
        }
    }
    // The instructions since `start`, or 0 where they cannot be counted.
    unsigned long long stop() {
        unsigned long long count = 0;
        if (fd_ >= 0) {
            ::ioctl(fd_, PERF_EVENT_IOC_DISABLE, 0);
            // A failed or short read gives 0 rather than a partly filled number.
            if (::read(fd_, &count, sizeof(count)) != static_cast<ssize_t>(sizeof(count))) {
                count = 0;
            }
        }
        return count;
    }

  private:
    int fd_ = -1;
};

// Runs a real event loop, which sleeps while nothing is due. Polling processEvents for the same
// time would burn CPU of its own and hide the idle cost being measured. Timers, animations and
// paints run as they would in the application.
void runEventLoopFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs what a virtual scheduler holds and the events it posts, a few rounds, so work that
// posts more work is done too.
void settleOn(platform::VirtualScheduler& scheduler) {
    // Scheduled work can post Qt events, and handling those can schedule more work, so the two are
    // run in turn. Four rounds is a fixed limit: a longer chain of hand-overs would still have
    // work left at the end.
    for (int i = 0; i < 4; ++i) {
        scheduler.runUntilIdle();
        QApplication::processEvents();
    }
}

// Steps the frozen frame clock `frames` sixtieths of a second, painting what each frame
// changed. Not inlined, so an instruction counter can be told to count only this.
[[gnu::noinline]] void runFrozenFrames(int frames) {
    // The caller must have frozen this shared clock first, as main does; the steps below are then
    // the only thing that moves it, and 60 of them make one second of animation.
    auto& clock = brivane::kit::FrameClock::shared();
    for (int i = 0; i < frames; ++i) {
        clock.advance(1.0 / 60);
        // Delivers the repaints this step asked for before the next step. Without it Qt would
        // merge the updates of several steps into one paint, and the cost per frame would come out
        // too low.
        QApplication::processEvents();
    }
}

// Counts the paint events each widget gets and the pixels they cover.
class PaintCounter final : public QObject {
  public:
    // Running totals for one name. An area painted twice, or by two widgets lying over each other,
    // is added each time, so the pixels can far exceed the window's own area.
    struct Count {
        long events = 0;
        long long pixels = 0;
    };
    // Sees the events of the whole application once main installs it there. Windows that are not
    // widgets can get paint events too, hence the check of the type before the name is built.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            const auto* paint = static_cast<QPaintEvent*>(event);
            // The key is the class name plus the object name if there is one, such as "QLabel
            // title". Widgets with the same key share one row, so ten unnamed labels are added up
            // under "QLabel".
            std::string name = watched->metaObject()->className();
            if (!watched->objectName().isEmpty()) {
                name += " " + watched->objectName().toStdString();
            }
            Count& count = counts_[name];
            ++count.events;
            // The rectangles of a region do not overlap, so their areas can simply be added:
            // 100x20 and 50x10 give 2,500 pixels. The bounding rectangle would count the gaps
            // between them too.
            for (const QRect& r : paint->region()) {
                count.pixels += static_cast<long long>(r.width()) * r.height();
            }
        }
        // Returning false lets the event go on to its widget; returning true would stop the
        // painting that is being counted.
        return false;
    }
    void reset() { counts_.clear(); }
    // Turns the totals into rates over `seconds`, which must be above 0. The map keeps its keys
    // sorted, so rows come out in name order and two runs are easy to compare.
    void print(double seconds) const {
        for (const auto& [name, count] : counts_) {
            std::printf("    %-60s %7.1f paints/s %10.0f px/s\n", name.c_str(),
                        static_cast<double>(count.events) / seconds,
                        static_cast<double>(count.pixels) / seconds);
        }
    }

  private:
    std::map<std::string, Count> counts_;
};

// A file of `bytes` under the home, its folders made.
std::string writeFile(const std::string& home, const std::string& relative, std::size_t bytes) {
    const std::filesystem::path path = std::filesystem::path(home) / relative;
    // Folders that already exist are no error, which matters because scenes of one run share a
    // home and write some of the same paths again.
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary, so the file is flushed and closed at the end of this statement
    // and complete before its path is returned.
    std::ofstream(path) << std::string(bytes, 'x');
    return path.string();
}

// A scan engine that answers a fixed result.
class FixedEngine final : public ScanEngine {
  public:
    std::string name() const override { return "Fixed"; }
    // Returns a copy made under the lock, so the same answer can be given to repeated scans, and a
    // scan on another thread cannot read it while answer replaces it. An engine never given an
    // answer returns a default result.
    ScanEngineResult scan(const ScanProgress&) override {
        std::lock_guard lock(mutex_);
        return result_;
    }
    void answer(ScanEngineResult result) {
        std::lock_guard lock(mutex_);
        result_ = std::move(result);
    }

  private:
    std::mutex mutex_;
    ScanEngineResult result_;
};

// Reports that no application is running and that any instance asked about has ended, so the
// scenes never depend on what runs on this machine.
class NoRunningApps final : public RunningAppControl {
  public:
    std::vector<RunningAppInstance> instances(const std::string&) override { return {}; }
    void requestQuit(const RunningAppInstance&) override {}
    bool isTerminated(const RunningAppInstance&) override { return true; }
    void openInBackground(const RunningAppInstance&) override {}
};

// Describes a finding without touching the disk: `size` is only what the item claims, whatever the
// real file holds. It is selected by default so that a clean started from the review has something
// to work on.
ScanItem junkItem(const std::string& path, std::int64_t size, const std::string& name) {
    ScanItem item;
    item.url = platform::FileURL(path);
    item.size = size;
    item.group = "G";
    item.category = "Caches";
    item.isDefaultSelected = true;
    item.displayName = name;
    RemovalClassification classification;
    classification.contentClass = RemovalContentClass::regenerableJunk;
    classification.recoverability = Recoverability::systemRegenerates;
    classification.reason = RemovalReason::userCache;
    classification.confidence = ClassificationConfidence::high;
    item.classification = classification;
    return item;
}

// The summary lines are fixed text and are not worked out from the items, so they must be edited
// along with the sizes: two items of 10,000,000 bytes give a total of 20,000,000, shown as "20
// MB".
ScanEngineResult resultOf(std::vector<ScanItem> items, std::string line1, std::string line2) {
    ScanEngineResult result;
    for (const auto& item : items) {
        result.totalSize += item.size;
    }
    // The tree is built before the next line moves the items away; after that move `items` can no
    // longer be relied on.
    result.rootNodes = buildScanTree(items);
    result.items = std::move(items);
    result.summaryLine1 = std::move(line1);
    result.summaryLine2 = std::move(line2);
    return result;
}

// The real window over a Smart Care scanner whose engines answer fixture findings in the
// fixture home, dry run, on a virtual clock the scene moves on itself.
class SmartCareWindow {
  public:
    // Builds from the inside out: services and engine answers, then the scanner over them, then
    // the window that shows the scanner. It ends at the dashboard with no scan started; the
    // methods below take it further.
    explicit SmartCareWindow(const std::string& home) {
        services_->isDryRun = [] { return true; };
        services_->clutterScope = [home] { return home + "/Downloads"; };
        services_->clutterDryRunPause = std::chrono::milliseconds(50);
        services_->junkDryRunPause = std::chrono::milliseconds(50);
        std::vector<ScanItem> junk;
        for (const char* name : {"a.db", "b.db"}) {
            // The file on disk is 10 bytes long while its item claims 10,000,000, so the screen
            // shows realistic sizes without filling the disk.
            junk.push_back(
                junkItem(writeFile(home, std::string("Library/Caches/com.example/") + name, 10),
                         10'000'000, name));
        }
        junkEngine_->answer(resultOf(junk, "20 MB", "Cleanable"));
        ScanItem copy = junkItem(writeFile(home, "Downloads/copy (1).bin", 9), 9, "copy (1).bin");
        // Only the category is changed; the group and the classification stay as junkItem set
        // them.
        copy.category = "Downloads";
        clutterEngine_->answer(resultOf({copy}, "1 duplicate", "Removable"));
        SmartCareModuleParts parts;
        parts.scheduler = &scheduler_;
        parts.services = services_;
        // The modules and the scanner are given the same ring, here and in `deps` below.
        parts.pathRing = ring_;
        parts.junkEngine = junkEngine_;
        // This engine and the next one are never given an answer, so their modules finish with
        // default, empty results.
        parts.performanceEngine = std::make_shared<FixedEngine>();
        parts.appsEngine = std::make_shared<FixedEngine>();
        parts.clutterEngine = clutterEngine_;
        SmartCareScanner::Dependencies deps;
        deps.scheduler = &scheduler_;
        deps.gate = std::make_shared<RunningAppGate>(scheduler_, control_, [] { return true; });
        deps.ownersForPaths = [](const std::vector<std::string>&) {
            return std::vector<RunningAppOwner>{};
        };
        // A fixed answer keeps the scene independent of the permissions of the account that runs
        // the benchmark.
        deps.checkFullDiskAccess = [] { return true; };
        deps.isDryRun = [] { return true; };
        deps.beginJunkDiagnosticsSession = [] {};
        deps.pathRing = ring_;
        scanner_ = SmartCareScanner::make(defaultModules(parts), deps);
        // These times pass on the virtual clock, so they cost no real waiting.
        scanner_->minimumModuleDuration = std::chrono::milliseconds(200);
        scanner_->preflightDuration = std::chrono::milliseconds(10);

        app::MainWindowServices window;
        window.arguments = {"brivane"};
        // Done before the services are moved into the window on the next line. The callback
        // captures `this`, so the object must stay at one address and outlive its window;
        // screens() makes it through a shared pointer, which never moves it.
        app::plugInSmartCare(window, [this] { return scanner_; });
        window_ = std::make_unique<app::MainWindow>(std::move(window));
        window_->resize(smartCareWindowSize());
        window_->show();
        settle();
    }
    // The window goes first, while the scanner it shows still exists. The next call is the
    // scanner's own reset method, not that of the shared pointer. Last, an hour of virtual time
    // lets delayed work run while the members it may use are still there.
    ~SmartCareWindow() {
        window_.reset();
        scanner_->reset();
        scheduler_.advance(std::chrono::hours(1));
    }

    QWidget& window() { return *window_; }
    // One button serves both steps: on the dashboard its click starts the scan, and on the review
    // it starts the clean. What a click does therefore depends on the calls made before it.
    void clickHero() {
        window_->heroButton()->click();
        settle();
    }
    // The first module's scan on screen, held there: nothing moves the virtual clock on.
    void startScan() {
        clickHero();
        // Moves the virtual clock until the junk module is the one being scanned, with an hour as
        // the limit. The predicate compares the whole state, so the module's id must match "junk".
        scheduler_.advanceUntil(
            [&] { return scanner_->state() == SmartCareState::scanning("junk"); },
            std::chrono::hours(1));
        settle();
    }
    void scanToReview() {
        clickHero();
        // The scan is over once the scanner no longer holds a scan task. The hour is virtual time
        // and passes without waiting.
        scheduler_.advanceUntil([&] { return !scanner_->scanTask(); }, std::chrono::hours(1));
        settle();
    }
    // Needs scanToReview first, since it relies on the hero button being in its review state.
    void cleanToDone() {
        clickHero();
        scheduler_.advanceUntil([&] { return scanner_->state() == SmartCareState::done(); },
                                std::chrono::hours(1));
        settle();
    }

  private:
    void settle() { settleOn(scheduler_); }

    // Declared first and so destroyed last: the scanner and its modules are given this scheduler's
    // address.
    platform::VirtualScheduler scheduler_;
    NoRunningApps control_;
    std::shared_ptr<FixedEngine> junkEngine_ = std::make_shared<FixedEngine>();
    std::shared_ptr<FixedEngine> clutterEngine_ = std::make_shared<FixedEngine>();
    std::shared_ptr<SmartCareActionServices> services_ =
        std::make_shared<SmartCareActionServices>();
    std::shared_ptr<PathRingBuffer> ring_ = std::make_shared<PathRingBuffer>();
    std::shared_ptr<SmartCareScanner> scanner_;
    std::unique_ptr<app::MainWindow> window_;
};

// A window like the product's around one feature screen: the animated background behind
// it, the screen where the page area lies.
class FeatureStage {
  public:
    // The background gets its geometry once, here, so resizing the window later would not stretch
    // it.
    FeatureStage() : background_(router_, &window_) {
        window_.resize(app::kDefaultWindowWidth, app::kDefaultWindowHeight);
        background_.setGeometry(window_.rect());
    }
    QWidget& window() { return window_; }
    // Covers x 72 to 1320 and y 60 to 820. The numbers are fixed rather than derived from the
    // window, so a new default window size does not move the page.
    QRect pageArea() const { return QRect(72, 60, 1248, 760); }
    void place(QWidget* page) {
        // From here the stage's window owns the page and deletes it, which is why the scenes keep
        // only raw pointers to their views. Changing the parent also hides a widget, so the show
        // below is needed.
        page->setParent(&window_);
        page->setGeometry(pageArea());
        page->show();
    }

  private:
    AppRouter router_;
    QWidget window_;
    // Declared after window_, so it is destroyed before it and has left the window's children by
    // then; otherwise the window would try to delete a member.
    shell::ui::AmbientBackgroundView background_;
};

// The junk feature over findings in a few categories, its outside world replaced.
class JunkScene {
  public:
    JunkScene() {
        using testing::junkGroup;
        using testing::junkLeaf;
        constexpr std::int64_t MB = 1'000'000;
        ScanEngineResult result = testing::resultWith({
            junkGroup("System Junk",
                      {junkGroup("User Caches", {junkLeaf("com.apple.Safari", 1200 * MB, true),
                                                 junkLeaf("Google", 300 * MB, true)}),
                       junkGroup("Logs", {junkLeaf("old.log", 2 * MB, true)})}),
            junkGroup("Trash", {junkLeaf("old.zip", 250 * MB, true)}),
        });
        // Written by hand as the sum of the leaves above, 1200 + 300 + 2 + 250 MB; change both
        // together.
        result.totalSize = 1752 * MB;
        // Hands the result straight to the model, so no scan has to run in this scene.
        model_->adoptScanResult(std::move(result));
    }
    // Lets delayed work run while the model, the controller and the stage still exist, since
    // members are destroyed only after this body.
    ~JunkScene() { scheduler_->advance(std::chrono::hours(1)); }
    JunkCleanupViewModel& model() { return *model_; }
    // Shows whatever page the model is on: called on a fresh scene it gives the review, and after
    // openManager the manager.
    QWidget& showRoot() {
        view_ = new junk::ui::JunkCleanupView(model_, nullptr);
        stage_.place(view_);
        settle();
        return stage_.window();
    }
    // Gives the execution view a finished state directly, so no removal takes place and the model
    // is not brought to a matching state.
    QWidget& showFinishedExecution() {
        auto* view = new junk::ui::JunkExecutionView(
            {*model_, controller_,
             [](const auto&, const std::function<void()>& action) { action(); }});
        stage_.place(view);
        view->present(JunkFileRemovalState::finished(testing::removalReport(
                          JunkCleanupManagerCategory::systemJunk, 12, 0, 0,
                          JunkRemovalTerminationReason::completed, 2'000'000, 64'000'000)),
                      false);
        settle();
        return stage_.window();
    }
    void settle() { settleOn(*scheduler_); }

  private:
    std::shared_ptr<platform::VirtualScheduler> scheduler_ =
        std::make_shared<platform::VirtualScheduler>();
    std::shared_ptr<JunkCleanupViewModel> model_ =
        JunkCleanupViewModel::create(testing::quietServices(scheduler_));
    JunkReviewController controller_{*model_};
    // Declared after the model and the controller, so its window and the views in it are destroyed
    // while both still exist.
    FeatureStage stage_;
    QWidget* view_ = nullptr;
};

// The applications feature after a scan that found three applications, its outside world
// replaced; an uninstall moves nothing.
class ApplicationsScene {
  public:
    ApplicationsScene() {
        // Stands in for the search of the disk and gives the same three applications on every
        // scan. Only Atlas comes with an extra file, of 500,000 bytes.
        harness_.services.scanApplications = [](const ScanProgress&) {
            ApplicationsScanOutput output;
            output.applications = {testing::makeApp("Atlas", "/Applications/Atlas.app", 1'000'000,
                                                    {{"/c/atlas", 500'000}}),
                                   testing::makeApp("Bolt", "/Applications/Bolt.app", 2'000'000),
                                   testing::makeApp("Comet", "/Applications/Comet.app", 3'000'000)};
            return output;
        };
        ApplicationsViewModel& vm = harness_.make();
        vm.startScan();
        // Waits out the view model's own start delay through its constant, so the scene stays in
        // step if that delay changes.
        harness_.scheduler->advance(ApplicationsViewModel::kScanStartDelay);
        harness_.drain();
        harness_.scheduler->advance(std::chrono::seconds(5));
        harness_.drain();
        // Made only after the scan is over, so the view starts from the finished report and does
        // not pass through the scanning page.
        view_ = new apps_ui::ApplicationsView(vm, router_, nullptr);
        stage_.place(view_);
        settle();
    }
    // Takes the window off screen while the view model its view refers to is still whole.
    ~ApplicationsScene() { stage_.window().hide(); }
    ApplicationsViewModel& vm() { return *harness_.vm; }
    QWidget& window() { return stage_.window(); }
    void settle() {
        // Each round also moves the clock on by one second, so one call passes four virtual
        // seconds and timers due within them can fire.
        for (int i = 0; i < 4; ++i) {
            harness_.drain();
            harness_.scheduler->advance(std::chrono::seconds(1));
            QApplication::processEvents();
        }
    }
    // The call toggles and does not set, so it relies on no application being selected beforehand;
    // one already chosen would be dropped from the uninstall.
    void uninstallAll() {
        for (const auto& app : vm().report().applications) {
            vm().toggleAppSelection(app);
        }
        vm().uninstallSelected();
        settle();
    }

  private:
    testing::ViewModelHarness harness_;
    AppRouter router_;
    FeatureStage stage_;
    apps_ui::ApplicationsView* view_ = nullptr;
};

// The performance view model's scheduler over a virtual one: the scene moves its clock.
class VirtualPerformanceScheduler final : public PerformanceViewModelScheduler {
  public:
    // Adds the virtual time passed since the zero of the monotonic clock to a fixed start: with
    // that clock at 5 s, this is start_ plus 5 s. Dates and delays thus move together, and only
    // when the scene moves them.
    platform::WallTime now() const override {
        return start_ + std::chrono::duration_cast<platform::WallTime::duration>(
                            scheduler_.now() - platform::MonotonicTime{});
    }
    void postToMain(std::function<void()> work) override { scheduler_.postMain(std::move(work)); }
    void runInBackground(platform::QualityOfService qos, std::function<void()> work) override {
        scheduler_.postBackground(qos, std::move(work));
    }
    // A negative delay is treated as 0. The seconds become whole nanoseconds, so 0.25 is posted as
    // 250,000,000 ns.
    void after(double seconds, std::function<void()> work) override {
        scheduler_.postMainAfter(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::duration<double>(std::max(seconds, 0.0))),
                                 std::move(work));
    }
    platform::VirtualScheduler& scheduler() { return scheduler_; }

  private:
    platform::VirtualScheduler scheduler_;
    // A fixed point 18,250 days after the clock's zero, so what a screen shows does not change
    // with the day of the run.
    platform::WallTime start_ = platform::WallTime{} + std::chrono::hours(24 * 365 * 50);
};

// The safety decision is the same for every task. Tasks that concern no file leave the target path
// empty, which the fileExists service below answers with false.
PerformanceTask performanceTask(PerformanceTaskKind kind, std::string title,
                                std::string targetPath = {}) {
    PerformanceTask::Parameters p;
    p.kind = kind;
    p.title = std::move(title);
    p.targetPath = std::move(targetPath);
    p.safetyDecision = PerformanceSafetyDecision::allowAuto();
    return PerformanceTask(std::move(p));
}

// The performance feature over a report of a few tasks of each kind, its outside world
// replaced: the helper answers nothing, a run executes every task at once.
class PerformanceScene {
  public:
    explicit PerformanceScene(const std::string& home) {
        // A static call made before the model is created, because one run of the benchmark builds
        // several of these scenes in the same process.
        PerformanceOptimizationViewModel::allowLaunchItemSweepAgainForTesting();
        // The three stores lie under the temporary home, so they never mix with those of the
        // account running the benchmark.
        const std::string stores = home + "/performance-stores";
        services_.scheduler = scheduler_;
        services_.auditStore = PerformanceAuditStore(platform::FileURL(stores + "/audit", true));
        services_.backupStore =
            DisabledItemBackupStore(platform::FileURL(stores + "/launch", true));
        services_.loginItemStore =
            DisabledLoginItemStore(platform::FileURL(stores + "/login", true));
        services_.ramExecutionController =
            std::make_shared<PerformanceRAMReleaseExecutionController>();
        services_.helperSnapshot = [] { return PerformancePrivilegedHelperMonitorSnapshot{}; };
        services_.helperDiagnostic = [](double) {
            return PerformancePrivilegedHelperMonitorSnapshot{};
        };
        // Scan phases find nothing here; the tasks on screen come from the report handed to
        // presentReview below.
        services_.runScanPhase = [](PerformanceScanPhase, std::weak_ptr<PerformanceScanReporting>,
                                    std::uint64_t) { return PerformanceOptimizationReport{}; };
        services_.fetchBTMViaHelper = [] { return BTMSnapshot{}; };
        services_.fetchBTMInProcess = [] { return BTMSnapshot{}; };
        services_.isBTMEnrichmentEnabled = [] { return false; };
        // Runs on the caller's thread and finishes before it returns. For each task it sends a
        // started and then a finished event with the same task id, and the results keep the order
        // of the tasks.
        services_.runBatch = [](const std::vector<PerformanceTask>& tasks, bool,
                                const PerformanceRAMReleaseProgressCallback&,
                                const PerformanceTaskExecutionEventCallback& onEvent,
                                const std::shared_ptr<PerformanceBatchCancellationToken>&) {
            PerformanceExecutionReport report;
            report.mode = PerformanceExecutionMode::live;
            for (const PerformanceTask& task : tasks) {
                onEvent(PerformanceTaskExecutionEvent::started(task.id()));
                PerformanceActionPlan::Parameters plan{.taskID = task.id(),
                                                       .safetyDecision = task.safetyDecision()};
                PerformanceDryRunResult::Parameters result{PerformanceActionPlan(std::move(plan))};
                // The outcome is only stated, since no action is carried out; it gives the
                // finished screen a run in which every task succeeded.
                result.outcome = PerformanceExecutionOutcome::executed;
                report.results.push_back(PerformanceDryRunResult(std::move(result)));
                // Sent after the push because it reads the stored result: the local one has been
                // moved from by now.
                onEvent(PerformanceTaskExecutionEvent::finished(task.id(), report.results.back()));
            }
            return report;
        };
        services_.fileExists = [](const std::string& path) {
            // With an error code the check reports failure as false instead of throwing out of the
            // callback.
            std::error_code error;
            return !path.empty() && std::filesystem::exists(path, error);
        };
        services_.sha256 = [](const std::string& path) {
            return DisabledItemBackupStore::sha256(path);
        };
        services_.moveToTrash = [](const std::string&) { return false; };
        services_.executionMode = [] { return ExecutionMode::dryRun; };
        services_.openURL = [](const std::string&) { return false; };
        model_ = PerformanceOptimizationViewModel::create(services_);

        // A real file, since fileExists above looks at the disk. The login item and the background
        // item both point to it.
        const std::string agent = writeFile(home, "Library/LaunchAgents/com.acme.agent.plist", 64);
        using Kind = PerformanceTaskKind;
        report_.quickActions = {performanceTask(Kind::releaseRAM, "Free RAM")};
        report_.maintenanceTasks = {performanceTask(Kind::flushDNS, "Flush DNS cache"),
                                    performanceTask(Kind::reindexSpotlight, "Reindex Spotlight"),
                                    performanceTask(Kind::clearFontCaches, "Clear font caches"),
                                    performanceTask(Kind::speedUpMail, "Speed up Mail")};
        report_.loginItems = {performanceTask(Kind::loginItem, "Acme", agent)};
        report_.backgroundItems = {performanceTask(Kind::backgroundItem, "com.acme.agent", agent)};
        // Leaves the maintenance detail open. The manager screen is shown just as it is, while the
        // other two performance screens call closeDetail first.
        model_->presentReview(report_, PerformanceDetailCategory::maintenance, {});
        settle();
        // Not yet in a window: the caller can first bring the model to the wanted page, and show
        // then hands the view to the stage.
        view_ = new performance::ui::PerformanceOptimizationView(model_, nullptr, {});
    }
    // The window is hidden first, so the work released by the hour of virtual time has no visible
    // screen to repaint.
    ~PerformanceScene() {
        stage_.window().hide();
        scheduler_->scheduler().advance(std::chrono::hours(1));
    }
    PerformanceOptimizationViewModel& model() { return *model_; }
    QWidget& show() {
        stage_.place(view_);
        settle();
        return stage_.window();
    }
    // Starts the run through the model and not by a click, with all four maintenance tasks of the
    // report.
    void runMaintenance() {
        model_->startExecution(PerformanceDetailCategory::maintenance, report_.maintenanceTasks,
                               true);
        settle();
        // Past the screen's minimum time, so the run shows its end.
        scheduler_->scheduler().advance(std::chrono::seconds(5));
        settle();
    }
    void settle() { settleOn(scheduler_->scheduler()); }

  private:
    std::shared_ptr<VirtualPerformanceScheduler> scheduler_ =
        std::make_shared<VirtualPerformanceScheduler>();
    PerformanceViewModelServices services_;
    std::shared_ptr<PerformanceOptimizationViewModel> model_;
    PerformanceOptimizationReport report_;
    FeatureStage stage_;
    performance::ui::PerformanceOptimizationView* view_ = nullptr;
};

ClutterFileItem clutterItem(const std::string& path, std::int64_t size, ClutterFileKind kind,
                            std::optional<std::string> group = std::nullopt,
                            bool selected = false) {
    ClutterFileItem item;
    item.url = platform::FileURL(path);
    // The id is the file's URL, so two items of one scene must not share a path.
    item.id = item.url;
    item.size = size;
    item.kind = kind;
    // Copies of one file carry the same value here, such as "g1", and that is what ties them
    // together as a set.
    item.subCategory = std::move(group);
    item.category = "Downloads";
    item.isDefaultSelected = selected;
    return item;
}

// The clutter feature after a scan that found two pairs of copies and a download in the
// home, its engine and Trash replaced; the copies in Downloads are chosen, so a removal
// keeps one of each pair and asks nothing.
class ClutterScene {
  public:
    // Places the view before the scan starts, so it follows the model through scanning to the
    // review, and returns once the review has settled.
    explicit ClutterScene(const std::string& home) {
        using Kind = ClutterFileKind;
        ClutterScanOutput output;
        // Each folder gets one file of both sets, which makes four items in two pairs. Only the
        // Downloads half is chosen, so a removal covers 4,000 + 9,000 bytes and leaves a copy of
        // each in Documents.
        for (const std::string folder : {"Downloads", "Documents"}) {
            const bool chosen = folder == "Downloads";
            output.duplicates.push_back(
                clutterItem(writeFile(home, "clutter/" + folder + "/report.pdf", 4000), 4000,
                            Kind::duplicate, "g1", chosen));
            output.duplicates.push_back(
                clutterItem(writeFile(home, "clutter/" + folder + "/plan.bin", 9000), 9000,
                            Kind::duplicate, "g2", chosen));
        }
        output.downloads = {clutterItem(writeFile(home, "clutter/Downloads/setup.dmg", 52000),
                                        52000, Kind::download)};
        ClutterViewModel::Dependencies deps;
        deps.scheduler = scheduler_;
        // The lambda holds its own copy of the output, because the local one is gone once the
        // constructor returns while the model keeps the callback.
        deps.runScan = [output](ClutterScanProfile, const ClutterScanScope&,
                                const ClutterCancellationTokenPtr&,
                                const ScanProgress&) { return output; };
        // Answers with a default result and moves nothing, so the fixture files stay where they
        // are.
        deps.moveToTrash = [](const std::string&, const platform::ExpectedEntry&) {
            return platform::TrashResult{};
        };
        model_ = ClutterViewModel::make(std::move(deps));
        view_ = new clutter_ui::ClutterView(model_, router_, nullptr);
        stage_.place(view_);
        model_->startScan();
        scheduler_->advanceUntil([&] { return model_->screen() == ClutterScreen::review; },
                                 std::chrono::minutes(1));
        settle();
    }
    ~ClutterScene() {
        stage_.window().hide();
        scheduler_->advance(std::chrono::hours(1));
    }
    ClutterViewModel& model() { return *model_; }
    QWidget& window() { return stage_.window(); }
    // The manager is opened first so that the screen is on the duplicates when their removal
    // starts. It then waits for the end of the cleanup, not merely for its start.
    void removeDuplicates() {
        model_->openManager(ClutterManagerCategory::duplicates);
        settle();
        model_->removeSelected(ClutterManagerCategory::duplicates);
        scheduler_->advanceUntil(
            [&] {
                // There may be no presentation yet, so it is checked before its phase is read.
                const auto& p = model_->cleanupPresentation();
                return p && p->phase.isFinished();
            },
            std::chrono::minutes(1));
        settle();
    }
    void settle() { settleOn(*scheduler_); }

  private:
    std::shared_ptr<platform::VirtualScheduler> scheduler_ =
        std::make_shared<platform::VirtualScheduler>();
    std::shared_ptr<ClutterViewModel> model_;
    AppRouter router_;
    FeatureStage stage_;
    clutter_ui::ClutterView* view_ = nullptr;
};

// A screen at rest: whatever keeps it alive, and the window it shows in.
struct Scene {
    std::shared_ptr<void> keep;
    QWidget* window = nullptr;
};

// `make` runs only when the screen is chosen, so listing the screens builds nothing. The name is
// also what the command line matches and what picture files are called.
struct Screen {
    std::string name;
    std::function<Scene(const std::string& home)> make;
};

// The order here is the order in which the screens run and print, whatever order the command line
// names them in.
std::vector<Screen> screens() {
    std::vector<Screen> all;
    all.push_back({"dashboard", [](const std::string& home) {
                       auto scene = std::make_shared<SmartCareWindow>(home);
                       return Scene{scene, &scene->window()};
                   }});
    all.push_back({"smart_care_scanning", [](const std::string& home) {
                       auto scene = std::make_shared<SmartCareWindow>(home);
                       scene->startScan();
                       return Scene{scene, &scene->window()};
                   }});
    all.push_back({"smart_care_review", [](const std::string& home) {
                       auto scene = std::make_shared<SmartCareWindow>(home);
                       scene->scanToReview();
                       return Scene{scene, &scene->window()};
                   }});
    all.push_back({"smart_care_result", [](const std::string& home) {
                       auto scene = std::make_shared<SmartCareWindow>(home);
                       // The clean can only start from the review, so the scan has to be brought
                       // to its end first.
                       scene->scanToReview();
                       scene->cleanToDone();
                       return Scene{scene, &scene->window()};
                   }});
    all.push_back({"junk_review", [](const std::string&) {
                       auto scene = std::make_shared<JunkScene>();
                       QWidget& window = scene->showRoot();
                       return Scene{scene, &window};
                   }});
    all.push_back({"junk_manager", [](const std::string&) {
                       auto scene = std::make_shared<JunkScene>();
                       // Opened before the view exists, so the view is built on the manager page
                       // and there is no transition to wait for.
                       scene->model().openManager(JunkCleanupManagerCategory::systemJunk);
                       QWidget& window = scene->showRoot();
                       return Scene{scene, &window};
                   }});
    all.push_back({"junk_execution_finished", [](const std::string&) {
                       auto scene = std::make_shared<JunkScene>();
                       QWidget& window = scene->showFinishedExecution();
                       return Scene{scene, &window};
                   }});
    all.push_back({"applications_review", [](const std::string&) {
                       auto scene = std::make_shared<ApplicationsScene>();
                       return Scene{scene, &scene->window()};
                   }});
    all.push_back({"applications_manager", [](const std::string&) {
                       auto scene = std::make_shared<ApplicationsScene>();
                       // Here the view is already on screen when the manager opens, so the scene
                       // must settle again before it is handed over.
                       scene->vm().openManager(ApplicationsManagerCategory::uninstall);
                       scene->settle();
                       return Scene{scene, &scene->window()};
                   }});
    all.push_back({"applications_uninstall_finished", [](const std::string&) {
                       auto scene = std::make_shared<ApplicationsScene>();
                       scene->uninstallAll();
                       return Scene{scene, &scene->window()};
                   }});
    all.push_back({"performance_review", [](const std::string& home) {
                       auto scene = std::make_shared<PerformanceScene>(home);
                       // The scene starts with the maintenance detail open; closing it leaves the
                       // review for the view to show.
                       scene->model().closeDetail();
                       QWidget& window = scene->show();
                       return Scene{scene, &window};
                   }});
    all.push_back({"performance_manager", [](const std::string& home) {
                       auto scene = std::make_shared<PerformanceScene>(home);
                       QWidget& window = scene->show();
                       return Scene{scene, &window};
                   }});
    all.push_back({"performance_execution_finished", [](const std::string& home) {
                       auto scene = std::make_shared<PerformanceScene>(home);
                       scene->model().closeDetail();
                       // Shown before the run starts, so the view is there to follow it to its
                       // end.
                       QWidget& window = scene->show();
                       scene->runMaintenance();
                       return Scene{scene, &window};
                   }});
    all.push_back({"clutter_review", [](const std::string& home) {
                       auto scene = std::make_shared<ClutterScene>(home);
                       return Scene{scene, &scene->window()};
                   }});
    all.push_back({"clutter_manager", [](const std::string& home) {
                       auto scene = std::make_shared<ClutterScene>(home);
                       scene->model().openManager(ClutterManagerCategory::duplicates);
                       scene->settle();
                       return Scene{scene, &scene->window()};
                   }});
    all.push_back({"clutter_cleanup_finished", [](const std::string& home) {
                       auto scene = std::make_shared<ClutterScene>(home);
                       scene->removeDuplicates();
                       return Scene{scene, &scene->window()};
                   }});
    return all;
}

}  // namespace
}  // namespace brivane::bench

int main(int argc, char** argv) {
    using namespace brivane::bench;
    double seconds = 10;
    double settle = kSettleSeconds;
    bool paints = false;
    int frames = 0;
    std::string pictures;
    std::vector<std::string> wanted;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // An option that takes a value counts as one only when another argument follows, and ++i
        // steps past that value so it is not read as a screen name.
        if (argument == "--seconds" && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (argument == "--settle" && i + 1 < argc) {
            settle = std::atof(argv[++i]);
        } else if (argument == "--pictures" && i + 1 < argc) {
            pictures = argv[++i];
        } else if (argument == "--frames" && i + 1 < argc) {
            // 0, or text that is not a number, leaves the run in the mode that measures over time.
            frames = std::atoi(argv[++i]);
        } else if (argument == "--window" && i + 1 < argc) {
            int width = 0;
            int height = 0;
            // Both numbers must be read and be above 0: "1600x1000" passes, while "1600" gives
            // only one number and "0x900" a width of 0, and both end the program with status 2.
            if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width <= 0 ||
                height <= 0) {
                std::fprintf(stderr, "--window wants WIDTHxHEIGHT, such as 1600x1000\n");
                return 2;
            }
            smartCareWindowSize() = QSize(width, height);
        } else if (argument == "--paints") {
            paints = true;
        } else {
            wanted.push_back(argument);
        }
    }
    // The screens read and write their settings in a home of their own.
    TemporaryTree home("brivane-idle-cpu");
    ::setenv("HOME", home.path().c_str(), 1);
    // Made after HOME is set, so what Qt and the screens look up there at start is found in the
    // temporary tree. That tree is declared earlier and so outlives the application object.
    QApplication application(argc, argv);
    brivane::app::applyDarkAppearance(application);

    std::printf("%-36s %10s\n", "screen", "cpu % of a core");
    for (const Screen& screen : screens()) {
        // With no names given every screen runs.
        if (!wanted.empty() &&
            std::find(wanted.begin(), wanted.end(), screen.name) == wanted.end()) {
            continue;
        }
        // Installed before the screen is made, so the filters the screen installs are asked
        // first: it counts only the paints that reach a widget.
        PaintCounter counter;
        if (paints) {
            application.installEventFilter(&counter);
        }
        Scene scene = screen.make(home.path());
        scene.window->show();
        // This is real time, in which Qt's timers and animations move on but the scenes' virtual
        // clocks do not; a scan held halfway stays there.
        runEventLoopFor(static_cast<int>(settle * 1000));
        if (!pictures.empty()) {
            std::filesystem::create_directories(pictures);
            // As painted afresh, and as the window's last paints left it on screen.
            scene.window->grab().save(
                QString::fromStdString(pictures + "/" + screen.name + ".png"));
            shownPicture(*scene.window)
                .save(QString::fromStdString(pictures + "/" + screen.name + ".shown.png"));
        }
        // Drops the paints from building the screen, from settling and from taking the pictures,
        // so only the measured time is counted.
        counter.reset();
        if (frames > 0) {
            auto& clock = brivane::kit::FrameClock::shared();
            // Freezes at the clock's present time, so animations go on from where they are without
            // a jump.
            clock.freeze(clock.now());
            InstructionCounter instructions;
            const double cpuStart = processCpuSeconds();
            // Started after the first CPU reading and stopped before the second, so the calls that
            // take those readings are not among the counted instructions.
            instructions.start();
            runFrozenFrames(frames);
            const unsigned long long counted = instructions.stop();
            const double cpu = processCpuSeconds() - cpuStart;
            // The clock is shared by the whole process; left frozen, it would hold the next
            // screen's animations still while that screen settles.
            clock.unfreeze();
            application.removeEventFilter(&counter);
            // 0.12 s of CPU over 60 frames prints as 2.000 ms a frame.
            std::printf("%-36s %10.3f ms of CPU a frame over %d frames", screen.name.c_str(),
                        1000 * cpu / frames, frames);
            // Left out where the kernel refuses the counter, so an unmeasured 0 is not taken for a
            // result.
            if (instructions.works()) {
                std::printf(", %.2f M instructions a frame",
                            static_cast<double>(counted) / frames / 1e6);
            }
            std::printf("\n");
            if (paints) {
                // The rates are per second of animation, not of real time: 120 frames count as 2 s
                // however long they took to paint.
                counter.print(frames / 60.0);
            }
            // Shows each result as its screen ends, even when the output goes to a pipe or a file.
            std::fflush(stdout);
            scene = {};
            QApplication::processEvents();
            // processEvents does not carry out deleteLater requests made at this level, since they
            // wait for control to return to an event loop. Sending them by hand makes sure
            // leftover objects are gone before the next screen is built.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            continue;
        }
        const double cpuStart = processCpuSeconds();
        const auto wallStart = Clock::now();
        runEventLoopFor(static_cast<int>(seconds * 1000));
        const double cpu = processCpuSeconds() - cpuStart;
        // Divides by the time that really passed, because the loop can run longer than asked. 0.5
        // s of CPU over 10 s prints as 5.0.
        const double wall = millisecondsSince(wallStart) / 1000;
        application.removeEventFilter(&counter);
        std::printf("%-36s %10.1f\n", screen.name.c_str(), 100 * cpu / wall);
        if (paints) {
            counter.print(wall);
        }
        std::fflush(stdout);
        // Tears the scene down before the next one is made, so its timers and animations cannot
        // add to the next screen's figure.
        scene = {};
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return 0;
}
