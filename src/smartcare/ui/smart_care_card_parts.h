// The small pieces the Smart Care cards and the cleaning log share: the glass surface at
// the bottom of every module card, the square icon of a cleaning item in its two sizes,
// the file-type icon, the capsule buttons, the card's checkbox and the strip that shows
// the item being cleaned.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QWidget>
#include <optional>
#include <string>

#include "smartcare/base_scan_module.h"
#include "smartcare/cleaning_records.h"

namespace brivane::kit {
class Spinner;
}

namespace brivane::smartcare::ui {

QColor themeQColor(const SmartCareColor& color, double opacity = 1);

// Faint fill on the material, a violet sheen, a hairline and an upper rim that fades out
// by half height; corners of 10.
void paintGlassCardBackground(QPainter& painter, const QRectF& rect);

// The file type's icon, by lower-cased extension (folders and names without one share the
// folder's); none until the icon theme has answered, after which `iconReady` repaints.
std::optional<QIcon> fileTypeIcon(const platform::FileURL& url);

enum class CleaningIconVariant { logRow, miniCard };
// The icon of a cleaning item, fitted into the square `box` (36 in a log row, 32 in the
// mini card).
void paintCleaningItemIcon(QPainter& painter, const CleaningIconHint& hint, const QColor& theme,
                           const QRectF& box, CleaningIconVariant variant);

// A symbol and a text, or a text alone, on a capsule or bare: the Restart, View Log, View
// and Done buttons. Plain: no platform chrome; the whole face is the click area.
class SmartCareCapsuleButton : public QAbstractButton {
    Q_OBJECT
  public:
    struct Style {
        double fontSize = 13;
        bool bold = false;  // bold, else semibold
        QColor textColor;
        QColor fill;    // transparent: no capsule
        QColor stroke;  // transparent: no outline
        double minWidth = 0;
        double minHeight = 0;
        double horizontalPadding = 0;
        double verticalPadding = 0;
    };
    SmartCareCapsuleButton(std::string symbol, const QString& text, Style style,
                           QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    std::string symbol_;
    Style style_;
    bool keyboardFocus_ = false;
};

// The review card's 18-point checkbox, tinted with the module's colour.
class SmartCareCardCheckBox : public QAbstractButton {
    Q_OBJECT
  public:
    explicit SmartCareCardCheckBox(QColor tint, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {18, 18}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor tint_;
};

// The item being cleaned: its icon, its name cut in the middle, its size and a spinner,
// on a translucent rounded strip. Hidden while the progress is idle or completed.
class CleaningMiniProgressCard : public QWidget {
    Q_OBJECT
  public:
    explicit CleaningMiniProgressCard(QWidget* parent = nullptr);
    void setProgress(const CleaningProgress& progress, const QColor& theme);
    const CleaningProgress& progress() const { return progress_; }
    // The size text as drawn; empty when none shows.
    QString sizeText() const;
    QSize sizeHint() const override { return {320, 52}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    CleaningProgress progress_;
    QColor theme_;
    kit::Spinner* spinner_;
};

}  // namespace brivane::smartcare::ui
