// The preview of the detailed cleanup report before it is saved: what it includes and
// what it does not, the counts, the text itself and a privacy note; or, when there is
// nothing to save, the message alone. "Not now" closes it; "Save Report…" saves it.
#pragma once

#include <QWidget>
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

  protected:
    void paintEvent(QPaintEvent* event) override;
    // Keeps every wrapped text at least as tall as its lines at its width, so a short
    // window takes its room from the report alone.
    void resizeEvent(QResizeEvent* event) override;

  private:
    platform::Uuid payloadID_;
    bool full_ = false;
    kit::PillButton* save_ = nullptr;
    TextButton* notNow_ = nullptr;
    QPlainTextEdit* report_ = nullptr;
    QLabel* failure_ = nullptr;
};

}  // namespace brivane::settings
