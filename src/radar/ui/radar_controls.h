// The radar's small controls: the plain capsule button (Back, Rescan, Reset View) and the
// mini switch of Show Labels. Both take the keyboard focus by Tab and draw a focus ring.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <string>

namespace brivane::radar::ui {

class RadarCapsuleButton : public QAbstractButton {
    Q_OBJECT
  public:
    struct Look {
        std::string symbol;  // none when empty
        double symbolSize = 11;
        double textSize = 12;
        QString trailing;  // a second, quieter text after the title (the zoom)
        QColor foreground = QColor(255, 255, 255, 235);
        QColor fill = QColor(255, 255, 255, 20);
        QColor stroke = QColor(255, 255, 255, 31);
        double horizontalPadding = 12;
        double verticalPadding = 7;
        bool shadow = false;
    };

    RadarCapsuleButton(const QString& text, Look look, QWidget* parent = nullptr);
    void setTrailing(const QString& text);
    // Coming or going: 1 drawn as it is, towards 0 smaller (to 85 %) and fainter.
    void setPresence(double presence);
    double presence() const { return presence_; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QRectF capsuleRect() const;

    Look look_;
    double presence_ = 1;
};

// On/off with its label first, the track tinted when on.
class RadarSwitch : public QAbstractButton {
    Q_OBJECT
  public:
    RadarSwitch(const QString& label, QColor tint, QWidget* parent = nullptr);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QRectF trackRect() const;

    QColor tint_;
};

}  // namespace brivane::radar::ui
