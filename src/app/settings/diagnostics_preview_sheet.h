// The preview of the detailed cleanup report before it is saved: what it includes and
// what it does not, the counts, the text itself and a privacy note; or, when there is
// nothing to save, the message alone. "Not now" closes it; "Save Report…" saves it.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/preferences/diagnostics_export.h"

class QLabel;
class QPlainTextEdit;

namespace brivane::kit {
class PillButton;
}

namespace brivane::settings {

class TextButton;

// A sheet keeps this far from the top and bottom of the window it covers, so it hangs
// below the top bar and its title pill, never over them.
inline constexpr int kSheetClearance = 64;
// The report box's height when the sheet, with the box at `natural`, would be
// `sheetNatural` tall and only `available` fits: the box gives up what is missing, down to
// `minimum`.
int fittedReportHeight(int natural, int minimum, int sheetNatural, int available);
// The privacy note under the report: that the file holds paths from this Mac when it names
// items left behind (`pathCount` of them), and that it holds none when it names none.
std::string diagnosticsPrivacyNote(std::int64_t pathCount, const std::string& supportAddress);
// The save panel's message, told the same way.
std::string diagnosticsSavePanelMessage(std::int64_t pathCount, const std::string& supportAddress);

class Tier2DiagnosticsPreviewSheet : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kWidth = 560;

    Tier2DiagnosticsPreviewSheet(const DiagnosticsPreviewPayload& payload,
                                 const std::string& supportAddress, std::function<void()> onSave,
                                 std::function<void()> onClose, QWidget* parent = nullptr);

    const platform::Uuid& payloadID() const { return payloadID_; }
    // Shown under the report while set: why the last save failed.
    void setSaveFailure(const std::optional<std::string>& failure);

    bool showsFullLayout() const { return full_; }
    kit::PillButton* saveButton() const { return save_; }
    TextButton* notNowButton() const { return notNow_; }
    QPlainTextEdit* reportBox() const { return report_; }

    // As tall as its texts need at the sheet's fixed width: a wrapped text's own guess at
    // its height is made at another width and would cut it.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Fits the sheet into `height` by shortening the report box (as far as it may).
    void fitHeight(int height);

  protected:
    void paintEvent(QPaintEvent* event) override;
    // Follows the height of what it is shown over, less the clearance above and below.
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Keeps every wrapped text at least as tall as its lines at its width, so a short
    // window takes its room from the report alone.
    void resizeEvent(QResizeEvent* event) override;

  private:
    platform::Uuid payloadID_;
    bool full_ = false;
    kit::PillButton* save_ = nullptr;
    TextButton* notNow_ = nullptr;
    QPlainTextEdit* report_ = nullptr;
    QWidget* reportFrame_ = nullptr;
    int naturalReportHeight_ = 0;
    QLabel* failure_ = nullptr;
};

}  // namespace brivane::settings
