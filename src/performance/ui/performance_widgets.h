// The pieces every Performance screen shares: the frosted glass panel, the six button
// styles, the task icon drawn on its 44-point canvas, and the helper strip. They paint
// what they are given and forward clicks; the values come from the view model.
#pragma once

#include <QAbstractButton>
#include <QGraphicsEffect>
#include <QLabel>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/font_style.h"
#include "helper/model/performance_task_kind.h"
#include "performance/client/performance_privileged_helper_monitor_snapshot.h"
#include "platform/core/signal.h"

namespace brivane::kit {
class AnimatedValue;
class Spinner;
}  // namespace brivane::kit

namespace brivane::performance::ui {

// A slot that calls `action` with the view model while it lives; a button outliving it
// does nothing.
template <class Model, class Action>
std::function<void()> whileAlive(const std::shared_ptr<Model>& model, Action action) {
    return [weak = std::weak_ptr<Model>(model), action] {
        if (auto alive = weak.lock())
            action(*alive);
    };
}

QLabel* makeText(const std::string& text, double size, FontWeight weight, QColor color,
                 QWidget* parent = nullptr, FontDesign design = FontDesign::standard);

// Makes `label` wrap onto the lines it needs within the width its row gives it, and tell
// its layout the height that takes, rather than ask for its one-line width.
void wrapInRow(QLabel* label);

// The lines `text` takes at `width`, at most `maxLines` of them (0: any); the last one
// ends in an ellipsis when there is more.
QStringList cappedLines(const QString& text, const QFont& font, int width, int maxLines);

// The module's illustration fitted into `frame`, over its soft coloured shadow (blurred
// once per size and colour, then reused).
void paintPerformanceHero(QPainter& painter, const QRectF& frame, const QColor& shadow,
                          double radius, const QPointF& offset);

// A paragraph of plain text that wraps to its width on at most `maxLines` lines; the last
// one ends in an ellipsis when there is more, and the whole text is the tooltip then.
// A word longer than the width is broken inside, so nothing runs past the edge.
class PerformanceCappedParagraph : public QWidget {
    Q_OBJECT
  public:
    PerformanceCappedParagraph(const QFont& font, QColor color, int maxLines,
                               double lineSpacing = 0, QWidget* parent = nullptr);
    void setText(const QString& text);
    const QString& text() const { return text_; }
    void setAlignment(Qt::Alignment alignment);
    // The lines as drawn at `width`, the cut one with its ellipsis.
    QStringList lines(int width) const;
    bool isCut(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QString text_;
    QColor color_;
    int maxLines_;
    double lineSpacing_;
    Qt::Alignment alignment_ = Qt::AlignLeft;
};

// Draws its widget moved in from an edge and faded: the insertion transition of a part
// that appears inside a screen.
class PerformanceEdgeEffect final : public QGraphicsEffect {
    Q_OBJECT
  public:
    PerformanceEdgeEffect(Qt::Edge edge, QObject* parent = nullptr);
    // At `progress` of the way in; the distance is the widget's extent along the edge.
    void setProgress(double progress);
    double progress() const { return progress_; }
    QPointF shift() const;

  protected:
    void draw(QPainter* painter) override;

  private:
    Qt::Edge edge_;
    double progress_ = 1;
};

// The frosted rounded panel under every review card and the execution hero.
class PerformanceGlassCard : public QWidget {
    Q_OBJECT
  public:
    explicit PerformanceGlassCard(QWidget* parent = nullptr);
    static constexpr int kShadowMargin = 28;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// How a text button looks: its bold label's size and colour, its padding, its fill at
// rest and pressed, its corners, an optional outline, how far it shrinks when pressed,
// and an optional shadow (at rest and pressed). Each named style below is one look.
struct PerformanceButtonStyle {
    double fontSize = 15;
    QColor label = Qt::white;
    double padX = 18;
    double padY = 10;
    QColor normal;
    QColor pressed;
    double radius = 10;
    std::optional<QColor> border;
    double pressedScale = 1;
    std::optional<QColor> shadow;
    std::optional<QColor> pressedShadow;
};

// The review cards' buttons.
struct PerformancePrimaryButtonStyle : PerformanceButtonStyle {
    PerformancePrimaryButtonStyle();
};
struct PerformanceSecondaryButtonStyle : PerformanceButtonStyle {
    PerformanceSecondaryButtonStyle();
};
// The execution screen's buttons.
struct PerformanceExecutionStopButtonStyle : PerformanceButtonStyle {
    PerformanceExecutionStopButtonStyle();
};
struct PerformanceExecutionSecondaryButtonStyle : PerformanceButtonStyle {
    PerformanceExecutionSecondaryButtonStyle();
};
struct PerformanceExecutionDoneButtonStyle : PerformanceButtonStyle {
    PerformanceExecutionDoneButtonStyle();
};
// The detail manager's footer button.
struct PerformanceJunkPrimaryButtonStyle : PerformanceButtonStyle {
    PerformanceJunkPrimaryButtonStyle();
};

// The buttons' common part. The kit's ring shows where the keyboard's focus is, so the
// buttons draw none of their own.
class PerformanceButtonBase : public QAbstractButton {
    Q_OBJECT
  public:
    using QAbstractButton::QAbstractButton;
};

// A text button drawn in one of the styles; pressed, it darkens or lightens and shrinks.
class PerformanceStyledButton : public PerformanceButtonBase {
    Q_OBJECT
  public:
    PerformanceStyledButton(PerformanceButtonStyle style, const QString& text,
                            QWidget* parent = nullptr);
    QSize sizeHint() const override;
    const PerformanceButtonStyle& buttonStyle() const { return style_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    PerformanceButtonStyle style_;
};

// A borderless button of a symbol and a text (or the symbol alone), in one colour.
class PerformancePlainButton : public PerformanceButtonBase {
    Q_OBJECT
  public:
    PerformancePlainButton(std::string symbol, const QString& text, double size, QColor color,
                           double spacing = 7, QWidget* parent = nullptr);
    void setColor(QColor color);
    void setSymbol(std::string symbol);
    // The symbol in a colour of its own; the text keeps the button's.
    void setSymbolColor(QColor color);
    // The symbol at a size of its own; the text keeps the button's font.
    void setSymbolSize(double size);
    double symbolSize() const { return symbolSize_.value_or(size_); }
    // Where the symbol and text are drawn: inside the padding, and clear of the kit's focus
    // ring, which takes the widget's outer 3 points.
    QRectF labelRect() const;
    static constexpr double kRingClearance = 4;
    const std::string& symbol() const { return symbol_; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::string symbol_;
    double size_;
    QColor color_;
    std::optional<QColor> symbolColor_;
    std::optional<double> symbolSize_;
    double spacing_;
};

// The icon the desktop shows for a file or an application bundle, once it is known; none
// while it is being looked up or when there is none.
std::optional<QIcon> performanceFileIcon(const std::string& path);

// One task's icon on the 44-point canvas, scaled to `size` points. Login and background
// items with an icon path show the file's own icon.
void paintTaskIcon(QPainter& painter, const QRectF& frame, PerformanceTaskKind kind,
                   const std::string& iconPath);

class PerformanceTaskIcon : public QWidget {
    Q_OBJECT
  public:
    PerformanceTaskIcon(PerformanceTaskKind kind, std::string iconPath, double size,
                        QWidget* parent = nullptr);
    QSize sizeHint() const override;
    void setTask(PerformanceTaskKind kind, std::string iconPath);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void watchIcon();

    PerformanceTaskKind kind_;
    std::string iconPath_;
    double size_;
    platform::ScopedConnection iconReady_;
};

// One symbol in a square box, in one colour.
class PerformanceSymbolView : public QWidget {
    Q_OBJECT
  public:
    PerformanceSymbolView(double box, double pixelSize, QWidget* parent = nullptr);
    void set(std::string symbol, QColor color);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    double pixelSize_;
    std::string symbol_;
    QColor color_;
};

// A capsule track with a bright fill for a fraction (clamped to 0...1); changes ease out.
class PerformanceRAMProgressBar : public QWidget {
    Q_OBJECT
  public:
    explicit PerformanceRAMProgressBar(QWidget* parent = nullptr);
    void setValue(double value);
    // The fill as drawn now, 0 to 1.
    double fill() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    kit::AnimatedValue* value_;
};

// The one-line helper status with its refresh and diagnostic buttons.
class PerformanceHelperMonitorStrip : public QWidget {
    Q_OBJECT
  public:
    PerformanceHelperMonitorStrip(std::function<void()> refresh,
                                  std::function<void()> runDiagnostic, QWidget* parent = nullptr);
    void present(const PerformancePrivilegedHelperMonitorSnapshot& snapshot,
                 bool isRunningDiagnostic);
    QString title() const;
    QAbstractButton* diagnosticButton() const { return diagnostic_; }
    QAbstractButton* refreshButton() const { return refresh_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void showMessage();

    PerformanceSymbolView* icon_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* message_ = nullptr;
    QString fullMessage_;
    kit::Spinner* spinner_ = nullptr;
    PerformancePlainButton* refresh_ = nullptr;
    PerformancePlainButton* diagnostic_ = nullptr;
    std::string symbol_;
    QColor symbolColor_;
};

}  // namespace brivane::performance::ui
