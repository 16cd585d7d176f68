// The junk screens' common look: the translucent glass card behind each review card, the
// three button styles (primary, secondary, destructive in two strengths) and the gradient
// tile that carries a category's symbol.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QWidget>
#include <optional>
#include <string>
#include <variant>

#include "app/core/animation.h"

namespace brivane::kit {
class AnimatedValue;
class ShadowCaster;
}  // namespace brivane::kit

namespace brivane::junk::ui {

// Material at 0.4 under a white 0.07 fill and a hairline fading from the top-left corner,
// all clipped to corners of 24. The content is the caller's, with its own padding.
class JunkCleanupGlassCard : public QWidget {
    Q_OBJECT
  public:
    static constexpr double kCornerRadius = 24;
    explicit JunkCleanupGlassCard(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// The junk look's text-button styles: one for the main action, one for secondary
// actions, one for irreversible ones (`prominent`: the stronger of its two variants).
struct JunkPrimaryButtonStyle {
    bool operator==(const JunkPrimaryButtonStyle&) const = default;
};
struct JunkSecondaryButtonStyle {
    bool operator==(const JunkSecondaryButtonStyle&) const = default;
};
struct JunkDestructiveButtonStyle {
    bool prominent = false;
    bool operator==(const JunkDestructiveButtonStyle&) const = default;
};
// The review page's larger View All Junk Files button.
struct JunkViewAllButtonStyle {
    bool operator==(const JunkViewAllButtonStyle&) const = default;
};
using JunkTextButtonStyle = std::variant<JunkPrimaryButtonStyle, JunkSecondaryButtonStyle,
                                         JunkDestructiveButtonStyle, JunkViewAllButtonStyle>;

// A text button in one of the junk styles. Disabled, it is drawn at the kit's half strength,
// never pressed and without the pointing hand; a caller may lower its opacity further.
class JunkButton : public QAbstractButton {
    Q_OBJECT
  public:
    JunkButton(const QString& text, JunkTextButtonStyle style, QWidget* parent = nullptr);

    const JunkTextButtonStyle& style() const { return style_; }
    // The whole button's opacity, which a caller may lower (a dimmed look of its own).
    void setOpacity(double opacity);
    // Enters scaled up from 0.9 and fading in, leaves the same way and is then hidden.
    void setPresent(bool present, const std::optional<Animation>& animation);
    bool isPresent() const { return present_; }
    double presence() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    JunkTextButtonStyle style_;
    double opacity_ = 1;
    bool present_ = true;
    kit::AnimatedValue* presence_ = nullptr;
    kit::ShadowCaster* shadow_ = nullptr;
};

// A 48 x 48 tile of the tint fading to 0.58, the white symbol on it, in a tinted shadow.
class JunkGlyphBadge : public QWidget {
    Q_OBJECT
  public:
    JunkGlyphBadge(std::string symbol, QColor tint, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::string symbol_;
    QColor tint_;
};

}  // namespace brivane::junk::ui
