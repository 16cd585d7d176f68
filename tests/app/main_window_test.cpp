#include "app/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <filesystem>

#include "app/appearance.h"

namespace brivane::app {
namespace {

QApplication& application() {
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        auto* a = new QApplication(argc, argv);
        applyDarkAppearance(*a);
        return a;
    }();
    return *app;
}

TEST(MainWindow, OpensAtItsDefaultSizeWithItsMinimumContent) {
    application();
    MainWindow window;
    window.show();
    QApplication::processEvents();

    EXPECT_EQ(window.size(), QSize(kDefaultWindowWidth, kDefaultWindowHeight));
    EXPECT_EQ(window.centralWidget()->minimumSize(),
              QSize(kMinimumContentWidth, kMinimumContentHeight));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Brivane"));

    const QPixmap picture = window.grab();
    EXPECT_EQ(picture.size(), QSize(kDefaultWindowWidth, kDefaultWindowHeight));
    const auto folder = std::filesystem::path(BRIVANE_TEST_ARTIFACTS);
    std::filesystem::create_directories(folder);
    const QString file = QString::fromStdString((folder / "main_window.png").string());
    ASSERT_TRUE(picture.save(file, "PNG"));
    EXPECT_TRUE(std::filesystem::file_size(file.toStdString()) > 0);
}

}  // namespace
}  // namespace brivane::app
