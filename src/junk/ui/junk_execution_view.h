// The full-screen page that follows one junk-file removal: the breathing hero picture
// beside the category being cleaned, a spinner, the item in hand and the count; at the
// end a verdict, the freed size, a summary line, the optional per-item log and Done,
// which returns to the review page (also on Return).
#pragma once

#include <cstdint>

#include "junk/ui/junk_page.h"
#include "junk/viewmodel/junk_cleanup_vocabulary.h"

class QLabel;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace brivane::kit {
class AnimatedValue;
class Spinner;
}  // namespace brivane::kit

namespace brivane::junk::ui {

class JunkButton;
class JunkFittingLabel;

// The hero picture: breathing and floating while the removal runs, springing to its
// larger resting pose on the left when it ends. It takes frames from the clock only
// until that pose rests, and again when a new run starts.
class JunkExecutionHero : public QWidget {
    Q_OBJECT
  public:
    explicit JunkExecutionHero(QWidget* parent = nullptr);
    ~JunkExecutionHero() override;
    void setFinished(bool finished);
    // 0 running, 1 at rest.
    double finishedAmount() const;
    // Whether it takes every frame of the clock to breathe.
    bool isBreathing() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool isAtRest() const;
    void startBreathing();
    void stopBreathing();

    kit::AnimatedValue* finished_;
    std::uint64_t breathing_ = 0;
};

class JunkExecutionView : public JunkPage {
    Q_OBJECT
  public:
    explicit JunkExecutionView(JunkPageContext context, QWidget* parent = nullptr);
    void refresh(const std::optional<Animation>& animation) override;
    // Shows a removal state as refresh() shows the view model's.
    void present(const JunkFileRemovalState& state, bool dryRun);

    bool showsLog() const { return showLog_; }
    JunkExecutionHero* hero() const { return hero_; }
    JunkButton* viewLogButton() const { return viewLog_; }
    JunkButton* doneButton() const { return done_; }
    QLabel* runningTitle() const { return title_; }
    JunkFittingLabel* activeNameLabel() const { return activeName_; }
    QLabel* countLabel() const { return count_; }
    QLabel* resultTitle() const { return resultTitle_; }
    QLabel* primaryLine() const { return primary_; }
    QLabel* secondaryLine() const { return secondary_; }
    // The log's rows as shown (their texts), none while it is closed.
    QStringList logRows() const;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QWidget* buildRunning();
    QWidget* buildFinished();
    void fillLog(const JunkFileRemovalReport* report);
    void toggleLog();

    JunkPageContext context_;
    bool showLog_ = false;
    QWidget* panel_;
    JunkExecutionHero* hero_;
    QStackedLayout* columns_;
    QWidget* idleColumn_;
    QWidget* runningColumn_;
    QWidget* finishedColumn_;
    QLabel* title_ = nullptr;
    JunkFittingLabel* activeName_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* resultTitle_ = nullptr;
    QWidget* badge_ = nullptr;
    QLabel* primary_ = nullptr;
    QLabel* secondary_ = nullptr;
    QScrollArea* log_ = nullptr;
    QVBoxLayout* logRows_ = nullptr;
    JunkButton* viewLog_ = nullptr;
    JunkButton* done_ = nullptr;
    std::optional<JunkFileRemovalReport> shown_;
};

}  // namespace brivane::junk::ui
