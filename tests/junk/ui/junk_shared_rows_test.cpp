// The check box and the file row the manager's panes and the scan detail share: the
// pictures of each state, where a row's parts lie, and what a click on them asks for.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "app/core/scan_detail_vocabulary.h"
#include "junk/ui/adaptive_junk_checkbox.h"
#include "junk/ui/file_detail_row.h"
#include "junk/viewmodel/junk_test_support.h"
#include "junk_ui_test_support.h"

namespace brivane::junk::ui {
namespace {

using brivane::testing::junkGroup;
using brivane::testing::junkLeaf;

// Checks the shared check box and file row through pixels and geometry. Box states are painted on
// a mid-grey image, so that lighter faces and darker shadows can both be told from the 128 behind
// them. For the row, one layout call turns a node, a level and a rectangle into parts; the tests
// compare those parts, pass points to the hit test and turn the hit into an action. The last test
// also paints rows into a picture, of which only the saving is checked.
QImage checkboxPicture(NodeSelectionState state) {
    QImage image(30, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(128, 128, 128));
    QPainter painter(&image);
    paintAdaptiveJunkCheckbox(painter, QRectF(0, 0, 30, 30), state);
    return image;
}

TEST(AdaptiveJunkCheckboxTest, EachStateDrawsItsBoxAndMark) {
    testing::application();
    const QImage unselected = checkboxPicture(NodeSelectionState::unselected);
    const QImage mixed = checkboxPicture(NodeSelectionState::mixed);
    const QImage selected = checkboxPicture(NodeSelectionState::selected);
    // The faint box: barely lighter inside, no mark, no shadow below it.
    EXPECT_NEAR(qGray(unselected.pixel(15, 15)), 136, 4);
    // Ten pixels below the centre the grey is still exactly the background's 128, so no tolerance
    // is given: a shadow of any strength there would change it.
    EXPECT_EQ(qGray(unselected.pixel(15, 25)), 128);
    // Mixed: the dark green bar at the centre on the white box, nothing of a tick beside it.
    const QColor bar = mixed.pixelColor(15, 15);
    // Red under 60 makes the bar dark, and green above red gives it its hue; together they hold
    // without fixing one exact colour.
    EXPECT_LT(bar.red(), 60);
    EXPECT_GT(bar.green(), bar.red());
    // Four pixels above the centre must already be white, which keeps the bar thin.
    EXPECT_GT(qGray(mixed.pixel(15, 11)), 200);
    // Selected: a white box with a dark mark; its shadow shows below the box.
    EXPECT_GT(qGray(selected.pixel(10, 10)), 180);
    // The mixed picture's pixel at (15, 11) serves as the sample of plain white face. The selected
    // centre must differ from it, because the tick runs through there.
    EXPECT_NE(selected.pixel(15, 15), mixed.pixel(15, 11));
    // Darker than the 128 behind it, with a margin of 2 for rounding; the unselected box leaves
    // its background untouched.
    EXPECT_LT(qGray(selected.pixel(15, 24)), 126);
    EXPECT_NE(selected, mixed);
}

TEST(AdaptiveJunkCheckboxTest, ButtonTellsTheModifiersOfItsClick) {
    testing::application();
    AdaptiveJunkCheckboxButton button(22);
    int clicks = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
    button.show();
    // click() emits the signal before it returns, so the count can be read at once without running
    // the event loop.
    button.click();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(button.size(), QSize(22, 22));
    // The face alone takes no click.
    AdaptiveJunkCheckbox face;
    EXPECT_TRUE(face.testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(FileDetailRowTest, IconFollowsTheName) {
    // The pairs also pin down which word wins: "Derived" without "Xcode" is a plain folder, "Warp"
    // beats "QQ" when both occur, and "CACHES" matches in capitals.
    const std::pair<const char*, const char*> cases[] = {
        {"WeChat Files", "message.fill"},      {"Xcode DerivedData", "hammer.fill"},
        {"Derived stuff", "folder.fill"},      {"iOS Simulator", "iphone"},
        {"com.app.CACHES", "archivebox.fill"}, {"report.pdf", "doc.fill"},
        {"Warp QQ", "terminal.fill"},          {"QQ", "figure.wave"},
    };
    for (const auto& [name, symbol] : cases) {
        EXPECT_EQ(fileRowIconName(name), symbol) << name;
    }
}

TEST(FileDetailRowTest, PartsLieWhereTheRowPutsThem) {
    testing::application();
    const QRectF rect(0, 0, 700, kFileDetailRowHeight);
    const auto leaf = junkLeaf("a.log", 10);
    const auto folder = junkGroup("Logs", {junkLeaf("b.log", 5)});
    const auto emptyList = brivane::testing::emptyFolder("Empty", 3, false);
    // Level 0 starts the check box 36 from the edge; level 3 indents it by 72 more.
    EXPECT_EQ(fileDetailRowLayout(*leaf, 0, rect).checkbox.left(), 36);
    // Three levels add 108 - 36 = 72, which is 24 a level.
    EXPECT_EQ(fileDetailRowLayout(*leaf, 3, rect).checkbox.left(), 108);
    // A folder has a chevron of 30; a leaf and an empty list a gap of 16, so their sizes
    // stand 14 further right.
    const auto folderParts = fileDetailRowLayout(*folder, 0, rect);
    const auto leafParts = fileDetailRowLayout(*leaf, 0, rect);
    const auto emptyParts = fileDetailRowLayout(*emptyList, 0, rect);
    EXPECT_EQ(folderParts.chevron.size(), QSizeF(30, 30));
    EXPECT_TRUE(emptyParts.chevron.isEmpty());
    // Right edges are compared because the size texts differ in width, so their left edges would
    // not differ by the gap alone.
    EXPECT_DOUBLE_EQ(leafParts.size.right() - folderParts.size.right(), 14);
    EXPECT_DOUBLE_EQ(emptyParts.size.right(), leafParts.size.right());
    // The group is given no size here; the 5 bytes come from its one child.
    EXPECT_EQ(folderParts.sizeText, QStringLiteral("5 B"));
}

TEST(FileDetailRowTest, ClicksAskForWhatTheirPartMeans) {
    testing::application();
    const QRectF rect(0, 0, 700, kFileDetailRowHeight);
    const auto folder = junkGroup("Logs", {junkLeaf("b.log", 5)});
    const auto emptyList = brivane::testing::emptyFolder("Empty", 3, false);
    const auto parts = fileDetailRowLayout(*folder, 0, rect);
    // A point 20 left of the size text at mid height, clear of the check box, the chevron and the
    // size, so it stands for the bare line.
    const QPointF onLine(parts.size.left() - 20, rect.center().y());
    using Action = FileDetailRowAction;
    // A click is resolved in two steps: the hit test finds the part from geometry alone, then the
    // node decides what that part means.
    EXPECT_EQ(fileDetailRowAction(*folder, fileDetailRowHit(parts, onLine)),
              Action::toggleExpansion);
    EXPECT_EQ(fileDetailRowAction(*folder, fileDetailRowHit(parts, parts.checkbox.center())),
              Action::toggleSelection);
    EXPECT_EQ(fileDetailRowAction(*folder, fileDetailRowHit(parts, parts.chevron.center())),
              Action::toggleExpansion);
    // The same line that expands a filled folder selects an empty one, which has nothing to
    // unfold. The hit is given directly, so no layout is needed.
    EXPECT_EQ(fileDetailRowAction(*emptyList, FileDetailRowHit::line), Action::toggleSelection);
    EXPECT_EQ(fileDetailRowAction(*folder, fileDetailRowHit(parts, QPointF(-5, -5))), Action::none);
}

TEST(FileDetailRowTest, BadgesComeAdminFirstAndOnlyWhereTheyApply) {
    testing::application();
    RemovalClassification personal;
    personal.contentClass = RemovalContentClass::userData;
    const auto both = makeScanNode({.name = "Attachments",
                                    .path = "/x",
                                    .size = 1,
                                    .requiresPrivilegedRemoval = true,
                                    .classification = personal});
    const auto plain = junkLeaf("plain", 1);
    const QRectF rect(0, 0, 700, kFileDetailRowHeight);
    const auto parts = fileDetailRowLayout(*both, 0, rect);
    ASSERT_FALSE(parts.adminBadge.isEmpty());
    ASSERT_FALSE(parts.personalBadge.isEmpty());
    // Right edge against left edge, so the badges must not overlap as well as stand in order.
    EXPECT_LT(parts.adminBadge.right(), parts.personalBadge.left());
    EXPECT_EQ(fileDetailRowToolTip(parts, parts.personalBadge.center()),
              personalDataBadgeToolTip());
    const auto plainParts = fileDetailRowLayout(*plain, 0, rect);
    EXPECT_TRUE(plainParts.adminBadge.isEmpty());
    EXPECT_TRUE(plainParts.personalBadge.isEmpty());
}

TEST(FileDetailRowTest, LongNameKeepsItsEndsAndPicturesShowEveryLook) {
    testing::application();
    const std::string longName =
        "Start-of-a-very-long-cache-folder-name-that-goes-on-and-on-and-on-until-the-END";
    const auto node = junkLeaf(longName, 12'000'000);
    // 420 wide instead of the 700 used elsewhere, so that the name can't fit and has to be cut in
    // the middle.
    const QRectF rect(0, 0, 420, kFileDetailRowHeight);
    const auto parts = fileDetailRowLayout(*node, 1, rect);
    EXPECT_TRUE(parts.shownName.startsWith(QStringLiteral("Start")));
    EXPECT_TRUE(parts.shownName.endsWith(QStringLiteral("END")));
    EXPECT_TRUE(parts.shownName.contains(QChar(0x2026)));
    EXPECT_LT(parts.name.right(), parts.size.left());

    // One picture of the row in its looks, for the eye.
    RemovalClassification personal;
    personal.contentClass = RemovalContentClass::userDataDerived;
    const auto folder =
        junkGroup("Xcode DerivedData", {junkLeaf("a", 5, true), junkLeaf("b", 5, false)});
    const auto badged = makeScanNode({.name = "WeChat Files",
                                      .path = "/w",
                                      .size = 900'000,
                                      .requiresPrivilegedRemoval = true,
                                      .classification = personal});
    testing::Stage stage(QSize(700, static_cast<int>(kFileDetailRowHeight) * 4));
    QImage image(stage.size(), QImage::Format_ARGB32_Premultiplied);
    // The stage goes into the image first; the rows are then painted over it, since a translucent
    // row needs something behind it.
    stage.render(&image);
    QPainter painter(&image);
    const QColor accent = kit::hexColor("70E86D");
    // The rows start at 0, 46, 92 and 138, steps of 46, while their height comes from
    // kFileDetailRowHeight; the two have to change together.
    paintFileDetailRow(painter, QRectF(0, 0, 700, kFileDetailRowHeight), *folder, 0,
                       {accent, true, false});
    paintFileDetailRow(painter, QRectF(0, 46, 700, kFileDetailRowHeight),
                       *folder->children()->front(), 1, {accent, false, true});
    paintFileDetailRow(painter, QRectF(0, 92, 700, kFileDetailRowHeight), *badged, 0,
                       {accent, false, false});
    paintFileDetailRow(painter, QRectF(0, 138, 700, kFileDetailRowHeight), *node, 0,
                       {accent, false, false});
    // Painting is ended before the image is read for saving.
    painter.end();
    const auto folderPath = std::filesystem::path(BRIVANE_TEST_ARTIFACTS);
    std::filesystem::create_directories(folderPath);
    EXPECT_TRUE(
        image.save(QString::fromStdString((folderPath / "junk_file_detail_rows.png").string())));
}

}  // namespace
}  // namespace brivane::junk::ui
