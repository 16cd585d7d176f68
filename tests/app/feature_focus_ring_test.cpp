// The features' own controls show the keyboard's focus by the kit's ring alone: Tab puts
// the ring on them, and with the ring drawn elsewhere their own picture is the same
// focused or not, so no second outline doubles it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "app/kit/focus_ring.h"
#include "app/settings/settings_widgets.h"
#include "app_test_application.h"
#include "clutter/ui/clutter_card_chrome.h"
#include "radar/ui/radar_controls.h"
#include "radar/ui/radar_panel_widgets.h"
#include "smartcare/ui/smart_care_card_parts.h"
#include "support_qt/pixel_compare.h"

namespace brivane::app::feature_focus {
namespace {

using brivane::testing::differingPixels;

// Takes `name` by value because it rewrites it: spaces become underscores, so "radar switch" is
// saved as focus_ring_radar_switch.png. The folder is created on demand, and a picture from an
// earlier run is overwritten.
void saveArtifact(QWidget& widget, std::string name) {
    std::replace(name.begin(), name.end(), ' ', '_');
    const auto folder = std::filesystem::path(BRIVANE_TEST_ARTIFACTS);
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(widget.grab().save(
        QString::fromStdString((folder / ("focus_ring_" + name + ".png")).string()), "PNG"));
}

// One row of the table. `make` gives the new control the stage as its parent, so the stage owns it
// and nobody deletes it by hand. The name serves both as the failure trace and as the picture's
// file name.
struct Control {
    const char* name;
    std::function<QWidget*(QWidget* stage)> make;
};

// Takes the focus from the keyboard: a Tab from the widget before it.
void tabOnto(QWidget* before, QWidget* control) {
    // The starting point is set by hand, so the result does not depend on where the focus was. The
    // ASSERT below ends only this helper: after a failure the calling loop still runs its own
    // checks.
    before->setFocus(Qt::TabFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), control);
}

TEST(FeatureFocusRing, EachFeatureControlShowsTheKitRingAndNoOutlineOfItsOwn) {
    // Qt needs the application object before the first widget is built.
    app::testing::application();
    const Control controls[] = {
        {"clutter secondary button",
         [](QWidget* s) { return new clutter_ui::ClutterSecondaryButton("Review", s); }},
        {"radar capsule button",
         [](QWidget* s) {
             radar::ui::RadarCapsuleButton::Look look;
             look.shadow = true;
             look.symbol = "scope";
             return new radar::ui::RadarCapsuleButton("Zoom", look, s);
         }},
        {"radar switch",
         [](QWidget* s) { return new radar::ui::RadarSwitch("Labels", QColor(94, 234, 212), s); }},
        {"radar clean button",
         [](QWidget* s) {
             auto* button = new radar::ui::RadarCleanButton(s);
             button->setState({"Clean 3 Items", "120 MB", "", true});
             return button;
         }},
        {"radar action pill",
         [](QWidget* s) { return new radar::ui::RadarActionPill("trash", "Remove", true, s); }},
        {"settings text button",
         [](QWidget* s) {
             return new settings::TextButton("Reset", 13, FontWeight::semibold, Color{1, 1, 1, 0.8},
                                             s);
         }},
        {"settings switch",
         [](QWidget* s) {
             return new settings::ToggleSwitch("Dry run", Color{0.2, 0.8, 0.4, 1}, s);
         }},
        {"settings check box",
         [](QWidget* s) { return new settings::CheckBox("Include logs", s); }},
        {"settings modal button",
         [](QWidget* s) {
             return new settings::ModalButton("Quit", settings::ModalButton::Kind::primary, s);
         }},
        {"smart care capsule button",
         [](QWidget* s) {
             smartcare::ui::SmartCareCapsuleButton::Style style;
             style.textColor = QColor(255, 255, 255, 220);
             style.fill = QColor(255, 255, 255, 20);
             style.stroke = QColor(255, 255, 255, 36);
             style.horizontalPadding = 12;
             style.verticalPadding = 6;
             return new smartcare::ui::SmartCareCapsuleButton("doc.text.magnifyingglass",
                                                              "View Log", style, s);
         }},
        {"smart care check box",
         [](QWidget* s) {
             return new smartcare::ui::SmartCareCardCheckBox(QColor(255, 90, 90), s);
         }},
    };
    for (const Control& control : controls) {
        SCOPED_TRACE(control.name);
        // A fresh stage for each control: it goes at the end of the pass and takes its children
        // with it, so no focus or ring host carries over to the next one.
        QWidget stage;
        stage.setAttribute(Qt::WA_StyledBackground);
        stage.setStyleSheet("background: rgb(40, 30, 70);");
        stage.resize(560, 90);
        auto* row = new QHBoxLayout(&stage);
        // Qt's default Tab order is the order of creation: `before`, the control, then `decoy`.
        // Creating them in another order would send the Tab in `tabOnto` elsewhere.
        auto* before = new QLineEdit(&stage);
        row->addWidget(before);
        QWidget* widget = control.make(&stage);
        // Makes the control a Tab stop whatever policy it set itself; without one, Tab would pass
        // it by and land on `decoy`.
        widget->setFocusPolicy(Qt::StrongFocus);
        row->addWidget(widget);
        auto* decoy = new QLineEdit(&stage);  // where the ring goes in the second half
        row->addWidget(decoy);
        stage.show();
        QApplication::processEvents();
        // The reference for both comparisons, taken once the layout has given the control its size
        // and before any Tab reaches it.
        const QImage plain = widget->grab().toImage();

        // The kit's ring, on the control's own picture.
        tabOnto(before, widget);
        EXPECT_EQ(kit::focusRingWidget(), widget);
        // The bar grows with the control: at 30 pixels high, 31 differing pixels pass and 30 do
        // not.
        EXPECT_GT(differingPixels(plain, widget->grab().toImage()), widget->height());
        saveArtifact(stage, control.name);

        // The ring drawn on another widget: the control, still focused from the
        // keyboard, draws itself exactly as unfocused.
        kit::setFocusRingHost(widget, decoy);
        // The control still holds the focus from the first half. Going back to `before` and
        // tabbing again makes it gain the focus anew, now with the other host set.
        tabOnto(before, widget);
        EXPECT_NE(kit::focusRingWidget(), widget);
        // No tolerance here: a single pixel drawn differently on focus fails.
        EXPECT_EQ(differingPixels(plain, widget->grab().toImage()), 0);
    }
}

}  // namespace
}  // namespace brivane::app::feature_focus
