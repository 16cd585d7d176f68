// The one application window. Its content comes with the application shell; for now
// it fixes the window's size, minimum and title.
#pragma once

#include <QMainWindow>

namespace brivane::app {

inline constexpr int kDefaultWindowWidth = 1320;
inline constexpr int kDefaultWindowHeight = 820;
inline constexpr int kMinimumContentWidth = 1200;
inline constexpr int kMinimumContentHeight = 740;

class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    explicit MainWindow(QWidget* parent = nullptr);
};

}  // namespace brivane::app
