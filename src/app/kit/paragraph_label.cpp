/*
 * Shows wrapped text with a chosen gap between its lines and tells layouts how high it is at a
 * given width. Measuring, listing the lines and painting each build a fresh text layout through
 * the same helper, with the same font and spacing, so the height reported matches what is drawn.
 * No layout is kept between calls, so nothing has to be invalidated.
 */
#include "app/kit/paragraph_label.h"

#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace brivane::kit {

namespace {

// Breaks `text` into lines of `width`, `spacing` apart, and returns the height they take.
// A word longer than the width is broken inside, so nothing runs past the edge.
double layOut(QTextLayout& layout, double width, double spacing,
              Qt::Alignment alignment = Qt::AlignLeft) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(alignment);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before the height is read, as it decides what the line holds. The
        // gap comes only between lines: three lines of 18 with a spacing of 4 take 62.
        line.setLineWidth(width);
        if (line.lineNumber() > 0) {
            y += spacing;
        }
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

// A text layout breaks at the line separator, not at a newline. One character replaces one, so
// positions stay the same.
QString withLineSeparators(QString text) {
    return text.replace(QLatin1Char('\n'), QChar::LineSeparator);
}

}  // namespace

ParagraphLabel::ParagraphLabel(const QString& text, const QFont& font, QColor color,
                               double lineSpacing, QWidget* parent)
    : QWidget(parent), text_(text), color_(color), lineSpacing_(lineSpacing) {
    setFont(font);
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a layout would not ask for `heightForWidth`.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ParagraphLabel::setText(const QString& text) {
    if (text == text_) {
        return;
    }
    text_ = text;
    updateGeometry();
    update();
}

void ParagraphLabel::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    // Alignment moves lines sideways without changing the height, so a repaint is enough.
    update();
}

QStringList ParagraphLabel::lines(int width) const {
    const QString text = withLineSeparators(text_);
    QTextLayout layout(text, font());
    layOut(layout, width, lineSpacing_);
    QStringList result;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        // Trimming drops the space or separator at which the line broke.
        result << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    return result;
}

int ParagraphLabel::heightForWidth(int width) const {
    if (text_.isEmpty()) {
        return 0;
    }
    QTextLayout layout(withLineSeparators(text_), font());
    // Rounded up so the last line is not cut; a width of 0 or less is measured as 1.
    return static_cast<int>(std::ceil(layOut(layout, std::max(1, width), lineSpacing_)));
}

QSize ParagraphLabel::sizeHint() const {
    // As wide as the text on one line; the layout narrows it and asks for the height.
    QTextLayout layout(withLineSeparators(text_), font());
    // So wide that in practice only the text's own line breaks end a line.
    layOut(layout, 1e6, lineSpacing_);
    int width = 0;
    for (int i = 0; i < layout.lineCount(); ++i) {
        width = std::max(width, static_cast<int>(std::ceil(layout.lineAt(i).naturalTextWidth())));
    }
    return {width, heightForWidth(width)};
}

QSize ParagraphLabel::minimumSizeHint() const {
    // No least width, so a layout may narrow the label freely.
    return {0, text_.isEmpty() ? 0 : fontMetrics().height()};
}

void ParagraphLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(color_);
    QTextLayout layout(withLineSeparators(text_), font());
    // The alignment is passed only here, since measuring does not depend on it.
    layOut(layout, width(), lineSpacing_, alignment_);
    layout.draw(&painter, QPointF(0, 0));
}

}  // namespace brivane::kit
