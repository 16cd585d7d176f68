#include "app/main_window.h"

#include <QWidget>

namespace brivane::app {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Brivane"));
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("mainContent"));
    content->setMinimumSize(kMinimumContentWidth, kMinimumContentHeight);
    setCentralWidget(content);
    resize(kDefaultWindowWidth, kDefaultWindowHeight);
}

}  // namespace brivane::app
