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

class QGraphicsOpacityEffect;

namespace brivane::kit {
class AnimatedValue;
class Spinner;
}  // namespace brivane::kit

namespace brivane::smartcare::ui {

QColor themeQColor(const SmartCareColor& color, double opacity = 1);

// `text` broken at words into lines of at most `width`, at most `maxLines` of them; the
// last one ends in an ellipsis when the text goes on. A word wider than a line is broken
// where it must.
QStringList wrappedLines(const QString& text, const QFont& font, double width, int maxLines);

// Faint fill on the material, a violet sheen, a hairline and an upper rim that fades out
// by half height; corners of 10.
void paintGlassCardBackground(QPainter& painter, const QRectF& rect);

// The file type's icon, by lower-cased extension (folders and names without one share the
// folder's); none until the icon theme has answered, after which `iconReady` repaints.
std::optional<QIcon> fileTypeIcon(const platform::FileURL& url);

enum class CleaningIconVariant { logRow, miniCard };
// The icon of a cleaning item, fitted into the square `box` (36 in a log row, 32 in the
// mini card); a performance task shows its own tile.
void cleaningItemIcon(QPainter& painter, const CleaningIconHint& hint, const QColor& theme,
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
    // Drawn at this opacity while it fades in or out with what it belongs to.
    void setFade(double opacity);
    double fade() const { return fade_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    std::string symbol_;
    Style style_;
    double fade_ = 1;
};

// The review card's 18-point checkbox, tinted with the module's colour.
class SmartCareCardCheckBox : public QAbstractButton {
    Q_OBJECT
  public:
    explicit SmartCareCardCheckBox(QColor tint, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {18, 18}; }
    void setFade(double opacity);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor tint_;
    double fade_ = 1;
};

// The item being cleaned: its icon, its name cut in the middle, its size and a spinner in
// the module's colour, on a translucent rounded strip. It comes and goes (while the
// progress is idle or completed) with a fade and a scale from 0.96.
class CleaningMiniProgressCard : public QWidget {
    Q_OBJECT
  public:
    explicit CleaningMiniProgressCard(QWidget* parent = nullptr);
    void setProgress(const CleaningProgress& progress, const QColor& theme);
    const CleaningProgress& progress() const { return progress_; }
    // Whether an item is being cleaned, so the strip is there or coming.
    bool isPresent() const { return progress_.kind == CleaningProgress::Case::working; }
    // 0 gone, 1 fully in.
    double presence() const;
    // The size text as drawn; empty when none shows.
    QString sizeText() const;
    QSize sizeHint() const override { return {320, 52}; }
    kit::Spinner* spinner() const { return spinner_; }

  signals:
    void presenceChanged();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void presenceMoved();

    CleaningProgress progress_;
    CleaningProgress shown_;  // what it draws, kept while it leaves
    QColor theme_;
    kit::Spinner* spinner_;
    kit::AnimatedValue* presence_;
    QGraphicsOpacityEffect* spinnerFade_;
};

}  // namespace brivane::smartcare::ui
