// Makes a window open with no control holding keyboard focus: an invisible widget that,
// once it is in a window, clears the window's focus at once and again on a later turn of
// the event loop, and once more the first time the window becomes active. After that it
// steps aside and focus behaves normally.
#pragma once

#include <QPointer>
#include <QWidget>

namespace brivane::app {

// On a later turn of the event loop, if the window still exists, no widget in it has
// focus. Returns at once.
void clearWindowFocusLater(QWidget* window);

class LaunchFocusClearer final : public QWidget {
  public:
    explicit LaunchFocusClearer(QWidget* parent = nullptr);
    ~LaunchFocusClearer() override;

    // Whether it still waits for its window's first activation.
    bool isObservingActivation() const { return !observedWindow_.isNull(); }

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void movedToWindow();

    QPointer<QWidget> observedWindow_;
};

}  // namespace brivane::app
