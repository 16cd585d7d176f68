// The look of the applications screens: the glass card of the review cards, their two
// button faces, the tinted symbol badge, and the application icon badge, which shows a
// placeholder until the icon of its bundle has been found off the main thread.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <string>

#include "platform/core/signal.h"

class QPainter;

namespace brivane::apps_ui {

// The card behind each review card: material, a faint fill and a diagonal hairline.
class ApplicationsGlassCard : public QWidget {
  public:
    explicit ApplicationsGlassCard(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// A plain-drawn button. The kit draws its focus ring; the button only tells the kit where
// its face is, again at each resize, so the ring hugs the face. Its label is drawn as
// written: the button's own text doubles each "&", so a name such as "AT&T" neither loses
// its "&" nor turns the next letter into a shortcut.
class FocusRingButton : public QAbstractButton {
  public:
    using QAbstractButton::QAbstractButton;
    void setLabel(const QString& label);
    const QString& label() const { return label_; }

  protected:
    // The ring's rectangle in the button's own coordinates and its corner radius.
    struct RingShape {
        QRectF rect;
        double radius = 0;
    };
    virtual RingShape ringShape() const = 0;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QString label_;
};

// A card's main (white) or secondary (glass) action; a disabled one is drawn at half
// opacity and shows no pointing hand.
class CardButton : public FocusRingButton {
  public:
    enum class Kind { primary, secondary };
    CardButton(Kind kind, const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // Pictures show the pressed face without a mouse.
    void setShownPressed(bool pressed);

  protected:
    RingShape ringShape() const override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    Kind kind_;
    bool shownPressed_ = false;
};

// The big buttons under a run's card: Stop, a secondary action and Done.
class ExecutionButton : public FocusRingButton {
  public:
    enum class Kind { stop, secondary, done };
    ExecutionButton(Kind kind, const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The whole control drawn at this opacity.
    void setOpacity(double opacity);
    double opacity() const { return opacity_; }

  protected:
    RingShape ringShape() const override;
    void paintEvent(QPaintEvent* event) override;

  private:
    Kind kind_;
    double opacity_ = 1;
};

// A button that is only its text, as written (never rich text).
class TextButton : public FocusRingButton {
  public:
    TextButton(const QString& text, double size, QColor colour, QWidget* parent = nullptr);
    QSize sizeHint() const override;

  protected:
    RingShape ringShape() const override;
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor colour_;
};

// A gradient tile of `tint` with a white symbol, casting a tinted shadow.
class ApplicationsCardHeroBadge : public QWidget {
  public:
    ApplicationsCardHeroBadge(std::string symbol, QColor tint, double size,
                              QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::string symbol_;
    QColor tint_;
    double size_;
};

// Paints an application's icon in `box`: the icon once found (a lookup starts on a
// miss), else the dashed placeholder; true when the icon was there.
bool paintAppIcon(QPainter& painter, const QRectF& box, const std::string& bundlePath);

class AppIconBadge : public QWidget {
  public:
    AppIconBadge(double size, QWidget* parent = nullptr);
    // A new bundle shows the placeholder until its icon arrives; a late icon of the
    // bundle shown before is not drawn.
    void setBundlePath(const std::string& path);
    const std::string& bundlePath() const { return path_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    double size_;
    std::string path_;
    platform::ScopedConnection ready_;
};

}  // namespace brivane::apps_ui
