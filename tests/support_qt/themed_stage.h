// A stage painted like the window behind a feature's page: the theme's gradient under the
// window's darkening, so screen pictures show what a user sees.
#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <QWidget>

#include "app/core/theme_color.h"
#include "app/kit/kit_color.h"

namespace brivane::testing {

class ThemedStage : public QWidget {
  public:
    ThemedStage(QSize size, ThemeColor theme) : theme_(theme) { resize(size); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const auto stops = themeGradientColors(theme_);
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        for (std::size_t i = 0; i < stops.size(); ++i)
            gradient.setColorAt(static_cast<double>(i) / 3.0, kit::toQColor(stops[i]));
        painter.fillRect(rect(), gradient);
        painter.fillRect(rect(), QColor(0, 0, 0, 110));
    }

  private:
    ThemeColor theme_;
};

}  // namespace brivane::testing
