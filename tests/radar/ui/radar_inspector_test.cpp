/*
 * Puts the radar's side panel over a fixture home on disk and checks the card it shows for an
 * application, a category, a folder, a file and a protected item. A test finds a particle by its
 * payload or path, selects it through the model, drains the scheduler so the details load, and
 * then reads the card's labels, sections and buttons. Files and resources have to be in place
 * before the scan, since the particles come out of it. Clicks that would reach the desktop end in
 * two recording callbacks, while moves to the trash run against the fixture itself.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <filesystem>

#include <sys/stat.h>

#include "app/kit/frame_clock.h"
#include "app/kit/kit_color.h"
#include "radar/radar_panel_text.h"
#include "radar/ui/radar_inspector.h"
#include "radar/ui/radar_panel_widgets.h"
#include "radar/ui/radar_side_panel.h"
#include "radar_ui_test_support.h"
#include "support/fixture_tree.h"

namespace brivane::radar::ui {
namespace {

using Kind = AppResource::Kind;
using testing::radarPicture;
using testing::RadarStage;

// The side panel over a fixture with a folder of 13 children, a protected cache and a
// privileged daemon; the desktop's actions recorded.
struct InspectorScene : ::testing::Test {
    testing::RadarScene scene;
    std::shared_ptr<ResidualRadarViewModel> model;
    std::unique_ptr<RadarStage> stage;
    // Not owned here: the stage's layout makes the panel a child of the stage, so it dies with
    // stage.reset().
    RadarSidePanel* panel = nullptr;
    // What the two item actions were called with, in click order. Nothing clears them within a
    // test, so their sizes add up from click to click.
    std::vector<std::string> revealed;
    std::vector<std::string> opened;
    std::string big;
    std::string vmdk;

    void SetUp() override {
        testing::radarUiApplication();
        // Holds animation time still so the pictures do not depend on how fast the test runs. The
        // clock is shared by the whole process, hence the unfreeze in TearDown.
        kit::FrameClock::shared().freeze(700);
        scene.addLeftovers();
        brivane::testing::FixtureTree tree(scene.home.dir());
        big = scene.home.path() + "/Library/Application Support/Tool Archive";
        // Sizes run from 1000 for part-0 to 9400 for part-12 with no two alike, so an order by
        // size has one answer.
        for (int i = 0; i < 13; ++i)
            tree.file("Library/Application Support/Tool Archive/part-" + std::to_string(i) + ".bin")
                .size(1000 + 700 * i);
        // Larger than all the parts together: if hidden files were listed, this one would come
        // first in the contents.
        tree.file("Library/Application Support/Tool Archive/.hidden").size(90000);
        vmdk = scene.home.path() + "/Library/Caches/com.example.tool.vmdk";
        tree.file("Library/Caches/com.example.tool.vmdk").size(7000);
        // These sizes are handed in, not measured: the thirteen parts alone come to 67600 against
        // the 60000 given here.
        for (const auto& [path, kind, size] :
             {std::tuple{big, Kind::applicationSupport, std::int64_t{60000}},
              std::tuple{vmdk, Kind::cache, std::int64_t{7000}}}) {
            scene.resources.push_back(AppResource::make(platform::FileURL(path), kind,
                                                        ApplicationGroupType::other, size,
                                                        AppResource::Source::fts(), std::nullopt));
        }
        // The resources must be listed before the scan reads them. A test that adds one later has
        // to call scanToReview again.
        model = scene.make();
        scene.scanToReview(model);
        stage = std::make_unique<RadarStage>(QSize(340, 760));
        auto* layout = new QVBoxLayout(stage.get());
        layout->setContentsMargins(20, 20, 20, 20);
        panel = new RadarSidePanel(model);
        // The first action takes a plain path, the second a URL.
        panel->setItemActions({[this](const std::string& p) { revealed.push_back(p); },
                               [this](const std::string& u) { opened.push_back(u); }});
        layout->addWidget(panel);
        // A child widget's isVisible() is true only while its window is shown, and the notice and
        // empty prompt checks rely on that.
        stage->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        // The widgets go first, while the model they show is still held, so the loads drained
        // below find no panel to update.
        stage.reset();
        // Loads asked for after the last drain hold the scheduler until they run.
        scene.scheduler->drain();
        kit::FrameClock::shared().unfreeze();
    }
    // Returns the first match in the model's own particles. With no match it records a failure and
    // hands back the front particle so the caller still has a reference, which needs a scan that
    // gave at least one.
    const Particle& where(const std::function<bool(const Particle&)>& test) {
        for (const Particle& p : model->system().particles) {
            if (test(p))
                return p;
        }
        ADD_FAILURE() << "no such particle";
        return model->system().particles.front();
    }
    // Finds a particle by its exact path on disk. Particles without an item URL, such as the
    // application, are passed over.
    const Particle& item(const std::string& path) {
        return where([&](const Particle& p) {
            const auto url = inspectorItemURL(p);
            return url && url->path() == path;
        });
    }
    // Selects, lets the details load and returns the card.
    RadarInspector& select(const Particle& particle) {
        model->setSelectedID(particle.id);
        // Two steps: the drain runs the queued loads, then the event loop lets the widgets take up
        // what they brought.
        scene.scheduler->drain();
        QApplication::processEvents();
        EXPECT_NE(panel->inspector(), nullptr);
        return *panel->inspector();
    }
    // Labels of the card now showing, in row order, so a selection must come first.
    std::vector<std::string> infoLabels() {
        std::vector<std::string> labels;
        for (const auto& [label, value] : panel->inspector()->infoRows())
            labels.push_back(label);
        return labels;
    }
};

TEST_F(InspectorScene, TheApplicationAndACategory) {
    RadarInspector& app = select(where([](const Particle& p) { return p.isApp(); }));
    radarPicture(*stage, "radar_inspector_app");
    EXPECT_EQ(app.sectionTitles(), (std::vector<std::string>{"Recommendation"}));
    // Only the start is compared; what follows the separator is left open.
    EXPECT_TRUE(app.subtitleLabel()->text().startsWith(QStringLiteral("com.example.tool  ·  ")));
    EXPECT_EQ(app.moveToTrashButton(), nullptr);

    RadarInspector& category = select(where([](const Particle& p) {
        // The category test has to come first: std::get throws on a particle that holds another
        // payload.
        return p.isCategory() && std::get<Particle::CategoryPayload>(p.kind).kind == Kind::cache;
    }));
    radarPicture(*stage, "radar_inspector_category");
    EXPECT_EQ(category.sectionTitles(), (std::vector<std::string>{"Recommendation"}));
    EXPECT_EQ(category.titleLabel()->text(), QStringLiteral("Cache"));
}

TEST_F(InspectorScene, AFolderOfThirteenShowsTheTwelveLargest) {
    RadarInspector& card = select(item(big));
    radarPicture(*stage, "radar_inspector_folder");
    EXPECT_EQ(card.sectionTitles(), (std::vector<std::string>{"Location", "Info", "Actions",
                                                              "Contents", "Recommendation"}));
    // Thirteen visible children, twelve shown: part-0, the smallest at 1000, drops out, which
    // leaves part-1 with 1700 as the last. The assertion also keeps front() and back() off an
    // empty list.
    ASSERT_EQ(card.contentsNames().size(), 12u);
    EXPECT_EQ(card.contentsNames().front(), "part-12.bin");
    EXPECT_EQ(card.contentsNames().back(), "part-1.bin");
    ASSERT_NE(card.contentsNote(), nullptr);
    EXPECT_EQ(card.contentsNote()->text().toStdString(), topChildrenLimitText());
    // The location is the parent folder, with the home directory shortened to a tilde.
    EXPECT_EQ(card.locationLabel()->text(), QStringLiteral("~/Library/Application Support"));
    EXPECT_EQ(infoLabels()[0], "Type");
    EXPECT_NE(std::find(infoLabels().begin(), infoLabels().end(), "Owner"), infoLabels().end());
}

TEST_F(InspectorScene, AFileItsActionsAndThePrivilegedOne) {
    const std::string log = scene.home.path() + "/Library/Logs/Tool/run.log";
    RadarInspector& card = select(item(log));
    radarPicture(*stage, "radar_inspector_file");
    EXPECT_EQ(card.sectionTitles(),
              (std::vector<std::string>{"Location", "Info", "Actions", "Recommendation"}));
    EXPECT_TRUE(card.moveToTrashButton()->isEnabled());

    card.showInFinderButton()->click();
    EXPECT_EQ(revealed, (std::vector<std::string>{log}));  // the item itself, not its folder
    card.openButton()->click();
    // The desktop is handed the held file that was judged, never the name again.
    ASSERT_EQ(opened.size(), 1u);
    const std::string handed = opened[0].substr(std::string("file://").size());
    EXPECT_EQ(opened[0].rfind("file:///proc/", 0), 0u) << opened[0];
    struct stat handedStatus {};
    struct stat logStatus {};
    ASSERT_EQ(::stat(handed.c_str(), &handedStatus), 0) << handed;
    ASSERT_EQ(::stat(log.c_str(), &logStatus), 0);
    // The handed path differs from the log's, so identity is judged by inode and device together:
    // an inode number is unique only within its device.
    EXPECT_EQ(handedStatus.st_ino, logStatus.st_ino);
    EXPECT_EQ(handedStatus.st_dev, logStatus.st_dev);
    // Put there first so that text left from before cannot pass for the button's work.
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    card.copyPathButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), log);
    // Both copy buttons give the same full path, so without clearing, the second check would pass
    // on the first button's text.
    QGuiApplication::clipboard()->clear();
    card.copyLocationButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), log);

    // A program is shown, never run.
    brivane::testing::FixtureTree(scene.home.dir()).file("Library/Logs/Tool/run.log").mode(0755);
    // The mode changed after the card was built, so the click itself has to judge the file. It now
    // reveals instead of opening: opened stays at one and revealed grows to two.
    card.openButton()->click();
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(revealed.size(), 2u);

    RadarInspector& daemon =
        select(item(scene.home.path() + "/Library/LaunchDaemons/com.example.tool.helper.plist"));
    radarPicture(*stage, "radar_inspector_privileged");
    // The button stays on the card, disabled and faded, with a tooltip that gives the reason;
    // showing the item in its folder still works.
    EXPECT_FALSE(daemon.moveToTrashButton()->isEnabled());
    EXPECT_DOUBLE_EQ(daemon.moveToTrashButton()->opacity(), 0.4);
    EXPECT_EQ(daemon.moveToTrashButton()->toolTip(),
              kit::plainToolTip(QStringLiteral(
                  "Authorization required - single-item deletion is not supported yet.")));
    EXPECT_TRUE(daemon.showInFinderButton()->isEnabled());
    EXPECT_EQ(infoLabels().back(), "Permissions");
    EXPECT_EQ(daemon.infoRows().back().second, "System protected");
}

TEST_F(InspectorScene, AnItemAlreadyMovedAndARefusedMove) {
    // Moved after the scan, so the model still has a particle for a path that no longer exists.
    std::filesystem::rename(big, scene.home.path() + "/elsewhere");
    RadarInspector& gone = select(item(big));
    radarPicture(*stage, "radar_inspector_moved");
    // Type and size are still shown without the file; the rows that need it are left out, and so
    // is the Contents section the folder had.
    EXPECT_EQ(infoLabels(), (std::vector<std::string>{"Type", "Size"}));
    EXPECT_EQ(gone.sectionTitles(),
              (std::vector<std::string>{"Location", "Info", "Actions", "Recommendation"}));

    // Unlike the daemon, this cache is refused only once the move is tried, so its button takes
    // the click.
    RadarInspector& refused = select(item(vmdk));
    refused.moveToTrashButton()->click();
    scene.scheduler->drain();
    QApplication::processEvents();
    radarPicture(*stage, "radar_inspector_refused");
    // The card is asked for again, so the check does not depend on the one clicked still being in
    // place.
    ASSERT_NE(panel->inspector()->actionNotice(), nullptr);
    EXPECT_TRUE(panel->inspector()->actionNotice()->isVisible());
    EXPECT_EQ(panel->inspector()->actionNotice()->text(),
              QStringLiteral("Protected data; left in place."));
    EXPECT_TRUE(std::filesystem::exists(vmdk));
    // A refused move leaves the selection where it was, so the notice stays beside its item.
    EXPECT_EQ(model->selectedID(), item(vmdk).id);

    // The focus moves on: the line goes.
    model->setSelectedID(std::nullopt);
    QApplication::processEvents();
    EXPECT_TRUE(panel->emptyPrompt()->isVisible());
    EXPECT_EQ(model->singleTrashNotice(), "");
}

// Names that would read as something else, or break their line, are drawn with what
// does so spelled out: in the title, the location, the contents and the notice.
TEST_F(InspectorScene, NamesFromDiskShowWhatWouldReorderOrBreakThem) {
    // U+202E turns the text after it right to left, so a plain label would show this program as
    // "evilexe.jpg".
    const std::string evil = "Library/Caches/evil\u202Egpj.exe";
    brivane::testing::FixtureTree tree(scene.home.dir());
    tree.file(evil + "/line1\nline2").size(4000);
    tree.file(evil + "/plain.bin").size(100);
    const std::string folder = scene.home.path() + "/" + evil;
    scene.resources.push_back(AppResource::make(platform::FileURL(folder), Kind::cache,
                                                ApplicationGroupType::other, 4100,
                                                AppResource::Source::fts(), std::nullopt));
    // The model was scanned in SetUp, before this folder was listed, so it needs a second scan.
    scene.scanToReview(model);
    RadarInspector& card = select(item(folder));
    EXPECT_EQ(card.titleLabel()->text(), QStringLiteral("evil<U+202E>gpj.exe"));
    radarPicture(*stage, "radar_inspector_disk_names_folder");
    RadarInspector& leaf = select(item(folder + "/line1\nline2"));
    // The line break becomes the single symbol U+240A, which keeps the title on one line.
    EXPECT_EQ(leaf.titleLabel()->text(), QString::fromUtf8("line1\u240Aline2"));
    EXPECT_EQ(leaf.locationLabel()->toolTip(),
              kit::plainToolTip(QStringLiteral("~/Library/Caches/evil<U+202E>gpj.exe")));
    // The label's own text is checked only for the raw character; the full spelling is compared in
    // the tooltip.
    EXPECT_FALSE(leaf.locationLabel()->text().contains(QChar(0x202E)));
    // Swapped for a link since the scan: refused, and named as it is drawn.
    std::filesystem::remove(folder + "/line1\nline2");
    // The scanned name still exists but now leads to another file in the same folder, so checking
    // that the path exists would not catch the swap.
    std::filesystem::create_symlink(folder + "/plain.bin", folder + "/line1\nline2");
    leaf.moveToTrashButton()->click();
    scene.scheduler->drain();
    QApplication::processEvents();
    ASSERT_NE(panel->inspector()->actionNotice(), nullptr);
    EXPECT_EQ(panel->inspector()->actionNotice()->text(),
              QString::fromUtf8("line1\u240Aline2 changed since the scan; left in place."));
    radarPicture(*stage, "radar_inspector_disk_names_refused");
}

}  // namespace
}  // namespace brivane::radar::ui
