/*
 * Stacks two text labels at the leading side of a fixed-height band, sets an optional control at
 * the other end, and paints the band and its top line itself. The constructor builds the labels
 * before the layout and ends by sending an empty summary through setSummaries, so the second line
 * starts hidden by the rule that later updates follow.
 */
#include "app/kit/manager_action_bar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"

namespace brivane::kit {

namespace {

QLabel* summaryLabel(QWidget* parent, const FontStyle& font, const Color& color) {
    auto* label = new QLabel(parent);
    // Without this QLabel guesses the format, and a summary holding markup would be drawn as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(toQFont(font));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, toQColor(color));
    label->setPalette(palette);
    return label;
}

}  // namespace

ManagerActionBar::ManagerActionBar(const ManagerStyle& style, QWidget* primaryButton,
                                   QWidget* parent)
    : QWidget(parent),
      style_(style),
      selection_(summaryLabel(this, style.labelFont, style.textSecondary)),
      secondary_(summaryLabel(this, style.smallFont, style.textMuted)) {
    setFixedHeight(static_cast<int>(style.actionBarHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    const int padding = static_cast<int>(style.contentPadding);
    row->setContentsMargins(padding, 0, padding, 0);
    row->setSpacing(12);
    auto* column = new QVBoxLayout();
    column->setSpacing(2);
    column->addStretch(1);  // the two lines sit together in the bar's middle
    column->addWidget(selection_);
    column->addWidget(secondary_);
    column->addStretch(1);
    row->addLayout(column);
    row->addStretch(1);
    if (primaryButton != nullptr) {
        // Joining the layout makes the bar the control's parent, so the bar deletes it.
        row->addWidget(primaryButton, 0, Qt::AlignVCenter);
    }
    setSummaries({});
}

void ManagerActionBar::setSummaries(const QString& selectionSummary,
                                    const std::optional<QString>& secondarySummary) {
    selection_->setText(selectionSummary);
    // An absent and an empty second line end alike: hidden, it takes no room, and the two
    // stretches centre the first line alone.
    const bool showsSecondary = secondarySummary && !secondarySummary->isEmpty();
    secondary_->setText(showsSecondary ? *secondarySummary : QString());
    secondary_->setVisible(showsSecondary);
}

void ManagerActionBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), toQColor(style_.actionBarBackground));
    painter.fillRect(QRect(0, 0, width(), 1), toQColor(style_.divider));
}

}  // namespace brivane::kit
