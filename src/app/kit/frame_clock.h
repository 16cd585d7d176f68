// The clock that drives everything drawn frame by frame: it ticks about sixty times a
// second while some visible widget needs it, as slowly as its subscribers allow, and stops
// when none does; a widget of a hidden or minimised window needs none. Frozen, time stands
// still at a chosen moment and moves only when a test advances it, so a picture of any
// moment of an animation can be taken.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace brivane::kit {

class FrameClock final : public QObject {
    Q_OBJECT
  public:
    using Tick = std::function<void(double now)>;

    // The application's clock, made on first use on the main thread.
    static FrameClock& shared();

    // Seconds on a steady scale; the frozen moment while frozen.
    double now() const;

    // Calls `tick` on every frame while `owner` is visible in a window that is not
    // minimised, at most once per `interval` seconds (0: every frame), until the returned
    // id is passed to unsubscribe or the owner is destroyed.
    std::uint64_t subscribe(QWidget* owner, Tick tick, double interval = 0);
    void unsubscribe(std::uint64_t id);
    // Whether the clock's timer runs (some subscriber's owner is visible).
    bool isRunning() const;
    // The subscribers that frames reach now.
    int activeSubscriberCount() const;

    void freeze(double moment);
    void unfreeze();
    bool isFrozen() const { return frozen_.has_value(); }
    // Frozen only: moves the frozen moment on and delivers one frame at it.
    void advance(double seconds);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    FrameClock();
    void frame();
    void updateTimer();

    struct Subscriber {
        QPointer<QWidget> owner;
        Tick tick;
        double interval = 0;
        std::optional<double> last;  // the moment of its last tick
    };
    static bool isShowing(const Subscriber& subscriber);
    std::map<std::uint64_t, Subscriber> subscribers_;
    std::uint64_t nextId_ = 1;
    QTimer timer_;
    std::optional<double> frozen_;
};

}  // namespace brivane::kit
