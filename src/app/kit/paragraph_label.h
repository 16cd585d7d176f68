// A paragraph of plain text that wraps to its width with extra room between its lines,
// which a plain-text QLabel cannot give. The text is drawn as written, never as rich text.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

namespace brivane::kit {

class ParagraphLabel final : public QWidget {
    Q_OBJECT
  public:
    ParagraphLabel(const QString& text, const QFont& font, QColor color, double lineSpacing,
                   QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    // Left by default; the lines of a centred paragraph are each centred in its width.
    void setAlignment(Qt::Alignment alignment);
    double lineSpacing() const { return lineSpacing_; }
    // The lines the text takes at `width`, each as it is drawn.
    QStringList lines(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString text_;
    Qt::Alignment alignment_ = Qt::AlignLeft;
    QColor color_;
    double lineSpacing_;
};

}  // namespace brivane::kit
