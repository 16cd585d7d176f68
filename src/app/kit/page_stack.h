// A stack of pages of which one shows, with transitions between them: the page coming in
// and the page going out each move to or from an edge, scale and fade, by one animation.
// During a transition both are drawn from pictures; the live page shows at the end.
// Focus the user put inside the page that goes moves into the page that comes (its first
// Tab stop, or the stack itself while it has none) rather than wherever Qt's chain would
// take it; so does the focus a window keeps while another window (an alert) is active.
// A control of the page on show that hides or is disabled while it holds the focus hands
// it to the page's first Tab stop, not to the next one of the window's chain. Focus outside
// the stack stays where it is.
// The pictures live only while their transition runs on a stack that shows: hidden, or
// with the page coming in gone, the stack comes to rest at once, and the page it names is
// the one that shows.
#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>

#include "app/core/animation.h"

namespace brivane::kit {

class AnimatedValue;

struct PageTransition {
    // What a page does on its way in (from this state) or out (to it).
    struct Effect {
        std::optional<Qt::Edge> edge;  // moves from or to this edge by its whole size
        double scale = 1;              // scaled from or to this, about its centre
        bool fade = false;             // from or to transparent

        bool isIdentity() const { return !edge && scale == 1 && !fade; }
    };

    Effect insertion;
    Effect removal;
    std::optional<Animation> animation = Animation::easeInOut(0.35);

    static PageTransition none();
    static PageTransition fade(const Animation& animation);
    // The new page comes in from one edge while the old one leaves through another, both
    // fading.
    static PageTransition moveAndFade(Qt::Edge insertFrom, Qt::Edge removeTo,
                                      const Animation& animation);
    static PageTransition scaleAndFade(double insertFromScale, const Animation& animation);
};

class PageStack : public QWidget {
    Q_OBJECT
  public:
    explicit PageStack(QWidget* parent = nullptr);
    ~PageStack() override;

    // Adds a page, hidden unless it is the first.
    void addPage(QWidget* page);
    void setCurrentPage(QWidget* page, const PageTransition& transition = PageTransition::none());
    QWidget* currentPage() const { return current_; }
    bool isTransitioning() const;
    // The focus of a control outside the stack that goes (a button that hides as the page
    // it started comes in) moves in as a leaving page's would: to the current page's first
    // Tab stop once the page is live, or into a stack of that page still moving.
    void receiveFocus(Qt::FocusReason reason);
    // How far the running transition has come: 0 at its start, 1 at rest (a spring may
    // pass 1 on the way).
    double transitionProgress() const;

  signals:
    void transitionFinished();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool focusNextPrevChild(bool next) override;

  private:
    void finish();
    // Hides every page but the current one, which shows.
    void showOnlyCurrent();
    // The focus of this window: the application's while the window is active, else the
    // control it gets back when it is.
    QWidget* windowFocus() const;
    // The current page's first Tab stop other than `except`, or null.
    QWidget* firstTabStop(const QWidget* except = nullptr) const;
    Qt::FocusReason ringReason() const;
    // Keeps the focus of a page that goes in the stack, to hand it on once `current_` is
    // live.
    void holdFocusFrom(QWidget* page);
    void handFocusOn();

    std::vector<QPointer<QWidget>> pages_;
    QPointer<QWidget> current_;
    QPixmap incoming_;
    QPixmap outgoing_;
    PageTransition transition_;
    AnimatedValue* progress_;
    // The focus waits in the stack for the page coming in; how it came (the keyboard or
    // not) decides how it is given on.
    std::optional<Qt::FocusReason> heldFocus_;
};

}  // namespace brivane::kit
