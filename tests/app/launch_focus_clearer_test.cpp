#include "app/launch_focus_clearer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app_test_application.h"

namespace brivane::app {
namespace {

using testing::application;

struct Window {
    QWidget widget;
    QLineEdit* field = new QLineEdit(&widget);
    QWidget elsewhere;

    void activate() {
        QApplication::setActiveWindow(&widget);
        QApplication::processEvents();
        QApplication::processEvents();
    }
    void activateElsewhere() {
        elsewhere.show();
        QApplication::setActiveWindow(&elsewhere);
        QApplication::processEvents();
    }
};

TEST(LaunchFocusClearer, TheWindowOpensWithNoControlFocusedAndThenFocusIsFree) {
    application();
    Window window;
    auto* clearer = new LaunchFocusClearer(&window.widget);
    window.field->setFocus();
    window.widget.show();
    window.activate();
    EXPECT_FALSE(window.field->hasFocus());
    EXPECT_EQ(window.widget.focusWidget(), nullptr);
    EXPECT_FALSE(clearer->isObservingActivation());  // removed itself on the first activation

    // Later activations leave focus alone.
    window.field->setFocus();
    window.activateElsewhere();
    window.activate();
    EXPECT_TRUE(window.field->hasFocus());
}

TEST(LaunchFocusClearer, ObservesOnceAndLeavesNothingBehind) {
    application();
    Window window;
    auto* clearer = new LaunchFocusClearer(&window.widget);
    // Joining a window again before it is active keeps one observer.
    auto* holder = new QWidget(&window.widget);
    clearer->setParent(holder);
    EXPECT_TRUE(clearer->isObservingActivation());
    // Taken out of its window, the observer stays until it fires or the clearer goes.
    clearer->setParent(nullptr);
    EXPECT_TRUE(clearer->isObservingActivation());
    delete clearer;  // with its observer installed
    window.widget.show();
    window.activate();  // no dead observer is called
    SUCCEED();

    // A window closed before the deferred clearing runs: nothing happens.
    auto* closing = new QWidget();
    new LaunchFocusClearer(closing);
    clearWindowFocusLater(closing);
    delete closing;
    QApplication::processEvents();
}

}  // namespace
}  // namespace brivane::app
