// The small pieces the preferences page, its cards and the running-application prompt
// are made of: labels in the screens' fonts and colours, a symbol, the round icon badge,
// plain text buttons, the switch and the check box, and the two faces of the modal cards'
// buttons. The modal card frame and the spinner are the kit's.
#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>
#include <string>

#include "app/core/font_style.h"
#include "app/core/theme_color.h"
#include "app/kit/scroll_bars.h"

namespace brivane::settings {

QLabel* textLabel(const QString& text, double size, FontWeight weight, const Color& color,
                  QWidget* parent = nullptr, FontDesign design = FontDesign::standard);
// Wraps over as many lines as it needs.
QLabel* wrappingLabel(const QString& text, double size, FontWeight weight, const Color& color,
                      QWidget* parent = nullptr);
void setLabelColor(QLabel* label, const Color& color);
using kit::useDarkScrollBars;

// One symbol, centred in a fixed box.
class SymbolView : public QWidget {
    Q_OBJECT
  public:
    SymbolView(std::string symbol, double pixelSize, const Color& color, QSize box,
               QWidget* parent = nullptr);
    void setSymbol(std::string symbol, const Color& color);
    const std::string& symbol() const { return symbol_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::string symbol_;
    double pixelSize_;
    Color color_;
};

// A 54-pixel circle of the glass fill with its hairline, a symbol on it.
class IconCircle : public SymbolView {
    Q_OBJECT
  public:
    IconCircle(std::string symbol, const Color& color, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// A text-only button with no chrome, in a font and colour the caller can change.
class TextButton : public QAbstractButton {
    Q_OBJECT
  public:
    TextButton(const QString& text, double size, FontWeight weight, const Color& color,
               QWidget* parent = nullptr);
    void setTextColor(const Color& color);
    void setInsets(int horizontal, int vertical);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Color color_;
    int horizontalInset_ = 0;
    int verticalInset_ = 0;
};

// An on/off switch with its label at the leading edge and the track at the trailing edge,
// tinted when on.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
  public:
    ToggleSwitch(const QString& label, const Color& tint, QWidget* parent = nullptr);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QRectF trackRect() const;

    Color tint_;
};

// A check box with its label after the box.
class CheckBox : public QAbstractButton {
    Q_OBJECT
  public:
    explicit CheckBox(const QString& label, QWidget* parent = nullptr);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// The two faces of the modal cards' buttons: the prominent action (a light fill with a
// dark green label) and the secondary ones (an outline).
class ModalButton : public QAbstractButton {
    Q_OBJECT
  public:
    enum class Kind { primary, secondary };
    ModalButton(const QString& text, Kind kind, QWidget* parent = nullptr);
    Kind kind() const { return kind_; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    Kind kind_;
};

}  // namespace brivane::settings
