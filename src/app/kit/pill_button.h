// The face of the small pill-shaped buttons on cards: a symbol and a text in 13-pixel
// bold, on the glass fill with a hairline, corners of 12. Plain: no system chrome, and a
// disabled button keeps the same face (the caller dims it where it wants).
#pragma once

#include <QAbstractButton>
#include <string>

namespace brivane::kit {

class PillButton : public QAbstractButton {
    Q_OBJECT
  public:
    PillButton(std::string symbol, const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::string symbol_;
};

}  // namespace brivane::kit
