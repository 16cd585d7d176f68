// Small pieces the junk screens and cards share: a symbol in a box, a one-line text that
// shrinks before it is cut, the metric tile, a line of a safety checklist, the two empty
// states of the manager's panes, the safety-tier badge and the modal card with its
// backdrop colour.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>
#include <string>

#include "junk/viewmodel/junk_safety_tier.h"

namespace brivane::junk::ui {

// The dimmed window behind a junk card: black at 0.42.
QColor junkModalBackdropColor();
// The card frame of the modal cards around `content` (which sets its own width and insets):
// corners of 22 on the material, the hairline and the deep shadow.
QWidget* junkModalCard(QWidget* content);

class JunkSymbolView : public QWidget {
    Q_OBJECT
  public:
    // The symbol at `pixelSize`, centred in a box of `boxWidth` (the pixel size when 0)
    // by the pixel size.
    JunkSymbolView(std::string symbol, double pixelSize, QColor color, double boxWidth = 0,
                   QWidget* parent = nullptr);
    void setSymbol(std::string symbol, QColor color);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::string symbol_;
    double pixelSize_;
    QColor color_;
};

// One line of plain text that, when it does not fit, is drawn smaller (down to
// `minimumScale` of its size) and only then cut with an ellipsis (at the end, or where
// `elide` says).
class JunkFittingLabel : public QWidget {
    Q_OBJECT
  public:
    JunkFittingLabel(const QString& text, QFont font, QColor color, double minimumScale,
                     QWidget* parent = nullptr, Qt::TextElideMode elide = Qt::ElideRight);
    const QString& text() const { return text_; }
    void setText(const QString& text);
    // The font size it is drawn at for its width, and the text as drawn.
    double drawnPixelSize() const;
    QString drawnText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString text_;
    QFont font_;
    QColor color_;
    double minimumScale_;
    Qt::TextElideMode elide_;
};

// Title over value on a white 0.07 tile; the value shrinks to 72 % before it is cut.
class JunkRemovalMetric : public QWidget {
    Q_OBJECT
  public:
    JunkRemovalMetric(const QString& title, const QString& value, QWidget* parent = nullptr);
    JunkFittingLabel* valueLabel() const { return value_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    JunkFittingLabel* value_;
};

// A green symbol 18 wide beside a text that wraps to as many lines as it needs.
class UniversalBinarySafetyLine : public QWidget {
    Q_OBJECT
  public:
    UniversalBinarySafetyLine(const std::string& icon, const QString& text,
                              QWidget* parent = nullptr);
};

// The empty state that fills a pane: a seal over the message, centred.
class JunkEmptyDetailView : public QWidget {
    Q_OBJECT
  public:
    explicit JunkEmptyDetailView(const QString& message, QWidget* parent = nullptr);
};

// The empty state inside a list: a magnifying glass over the message, 42 above and below.
class JunkInlineEmptyView : public QWidget {
    Q_OBJECT
  public:
    explicit JunkInlineEmptyView(const QString& message, QWidget* parent = nullptr);
};

// The tier's text in its colour on a tinted capsule; never narrower than its text.
class JunkSafetyBadge : public QWidget {
    Q_OBJECT
  public:
    explicit JunkSafetyBadge(JunkSafetyTier tier, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString text_;
    QColor color_;
};

}  // namespace brivane::junk::ui
