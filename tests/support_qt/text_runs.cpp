/*
 * Collects a widget's texts by rendering it into a device whose paint engine ignores shapes and
 * pictures and turns each text item into a TextRun. The engine appends straight to the vector that
 * textRuns returns, reading pen, opacity, clip and transform from the active painter as each text
 * arrives. A second painter on the same device then adds the texts a widget keeps in pictures, so
 * both kinds end up in one list.
 */
#include "support_qt/text_runs.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>
#include <QWidget>
#include <cmath>

#include "app/kit/pictured_texts.h"
#include "support_qt/painted_text.h"

namespace brivane::testing {

namespace {

class TextRecorder final : public QPaintEngine {
  public:
    explicit TextRecorder(std::vector<TextRun>& texts)
        : QPaintEngine(QPaintEngine::AllFeatures), texts_(texts) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {
    }
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawRects(const QRectF*, int) override {}
    void drawLines(const QLineF*, int) override {}
    void drawEllipse(const QRectF&) override {}
    void drawPoints(const QPointF*, int) override {}
    Type type() const override { return QPaintEngine::User; }

    void drawTextItem(const QPointF& at, const QTextItem& item) override {
        QPainter* p = painter();
        const QString text = item.text();
        // Blank runs and fully transparent painting show nothing, so they are left out.
        if (text.trimmed().isEmpty() || p->opacity() <= 0) {
            return;
        }
        QColor color = p->pen().color();
        // A pen at alpha 0.5 under an opacity of 0.5 is recorded at 0.25.
        color.setAlphaF(static_cast<float>(color.alphaF() * p->opacity()));
        if (color.alpha() == 0) {
            return;
        }
        const QTransform transform = p->combinedTransform();
        // The point given is on the baseline, so the top lies one ascent above it.
        QRectF box(at.x(), at.y() - item.ascent(), item.width(), item.ascent() + item.descent());
        if (p->hasClipping()) {
            // The clip's bounds are in logical coordinates, so the cut comes before the mapping to
            // the device.
            box &= p->clipBoundingRect();
        }
        box = transform.mapRect(box);
        if (box.isEmpty()) {
            return;
        }
        // The determinant is an area factor: scaling by 2 both ways gives 4, whose root is 2.
        texts_.push_back(
            {text, item.font(), color, box, std::sqrt(std::abs(transform.determinant()))});
    }

  private:
    std::vector<TextRun>& texts_;
};

class RecordingDevice final : public RecordingPaintDevice {
  public:
    RecordingDevice(QSize size, std::vector<TextRun>& texts)
        : RecordingPaintDevice(size), engine_(texts) {}
    QPaintEngine* paintEngine() const override { return &engine_; }

  private:
    mutable TextRecorder engine_;
};

}  // namespace

std::vector<TextRun> textRuns(QWidget& widget) {
    std::vector<TextRun> texts;
    RecordingDevice device(widget.size().expandedTo(QSize(1, 1)), texts);
    // Empty render flags leave out DrawChildren, which keeps the children's texts away.
    widget.render(&device, QPoint(), QRegion(), QWidget::RenderFlags());
    if (auto* pictured = dynamic_cast<kit::PicturedTexts*>(&widget)) {
        QPainter painter(&device);
        pictured->paintPicturedTexts(painter);
    }
    return texts;
}

}  // namespace brivane::testing
