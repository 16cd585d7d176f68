// The removal diagnostics over the window: the amber notice of interrupted runs with its
// Got It, the recent runs as an item view over the view model's run rows, and the export
// of the diagnostics file, whose path it then shows and reveals. It follows the view
// model while it shows and draws the dimmed window behind its card itself.
#pragma once

#include <QListView>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "junk/model/junk_removal_run_digest.h"
#include "platform/core/signal.h"

class QLabel;

namespace brivane {
class JunkCleanupViewModel;
class JunkRecentRunsModel;
}  // namespace brivane

namespace brivane::kit {
class RowItemModel;
class ParagraphLabel;
}  // namespace brivane::kit

namespace brivane::junk::ui {

class JunkButton;
class JunkModalBackdrop;
class JunkFittingLabel;

// The amber notice: how many runs did not finish cleanly (or could not be recorded whole),
// and Got It. Hidden without any.
class JunkRemovalInterruptedBanner : public QWidget {
    Q_OBJECT
  public:
    JunkRemovalInterruptedBanner(std::function<void()> onAcknowledge, QWidget* parent = nullptr);
    void setRuns(const std::vector<JunkRemovalInterruptedRun>& runs);
    JunkButton* acknowledgeButton() const { return acknowledge_; }
    QString title() const;
    QString message() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QLabel* title_;
    kit::ParagraphLabel* message_;
    JunkButton* acknowledge_;
};

// The recent runs: a title over the rows, or over "No records yet".
class JunkRemovalRecentRunsPanel : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kRowHeight = 68;
    static constexpr int kRowSpacing = 10;

    // `runs` must outlive the panel.
    explicit JunkRemovalRecentRunsPanel(JunkRecentRunsModel& runs, QWidget* parent = nullptr);
    ~JunkRemovalRecentRunsPanel() override;
    QListView* list() const { return list_; }
    bool showsEmptyText() const;
    // Follows the number of rows.
    void sync();

  private:
    JunkRecentRunsModel& runs_;
    kit::RowItemModel* items_;
    QListView* list_;
    QLabel* empty_;
};

class JunkRemovalDiagnosticsView : public QWidget {
    Q_OBJECT
  public:
    using Reveal = std::function<void(const std::string& path)>;
    // `reveal` shows a written file in the file manager; `onClose` ends the showing.
    JunkRemovalDiagnosticsView(std::shared_ptr<JunkCleanupViewModel> model, Reveal reveal,
                               std::function<void()> onClose, QWidget* parent = nullptr);
    ~JunkRemovalDiagnosticsView() override;

    JunkRemovalInterruptedBanner* banner() const { return banner_; }
    JunkRemovalRecentRunsPanel* runsPanel() const { return runs_; }
    JunkButton* exportButton() const { return export_; }
    JunkButton* closeButton() const { return close_; }
    QWidget* card() const;
    // The "Exported:" line, empty until an export from this showing wrote its file.
    QString exportedText() const;
    // How many journal lines could not be read; empty and hidden when none.
    QString unreadableText() const;
    // As large as the window it covers, which it dims.
    QSize sizeHint() const override;
    // Its height is the window's, never its card's.
    bool hasHeightForWidth() const override { return false; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void sync();
    void exportDiagnostics();

    std::shared_ptr<JunkCleanupViewModel> model_;
    Reveal reveal_;
    JunkModalBackdrop* frame_ = nullptr;
    JunkRemovalInterruptedBanner* banner_ = nullptr;
    JunkRemovalRecentRunsPanel* runs_ = nullptr;
    JunkFittingLabel* exported_ = nullptr;
    kit::ParagraphLabel* unreadable_ = nullptr;
    JunkButton* export_ = nullptr;
    JunkButton* close_ = nullptr;
    platform::ScopedConnection subscription_;
};

}  // namespace brivane::junk::ui
