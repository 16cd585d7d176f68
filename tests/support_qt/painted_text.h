// The texts a widget draws, as the painter was given them: a paint device that records
// every run of text and draws nothing, so a test can read what a delegate painted.
#pragma once

#include <QFont>
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QStringList>
#include <QWidget>

namespace brivane::testing {

// A paint device of a widget's size at 96 dpi and a ratio of 1 that draws nothing; what it
// records is its engine's.
class RecordingPaintDevice : public QPaintDevice {
  public:
    explicit RecordingPaintDevice(QSize size) : size_(size) {}

  protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
            case PdmWidth:
                return size_.width();
            case PdmHeight:
                return size_.height();
            case PdmWidthMM:
                return size_.width() * 254 / 960;
            case PdmHeightMM:
                return size_.height() * 254 / 960;
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return 96;
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                return static_cast<int>(devicePixelRatioFScale());
            case PdmNumColors:
                return 0x7fffffff;
            case PdmDepth:
                return 32;
        }
        return 0;
    }

  private:
    QSize size_;
};

class PaintedText final : public RecordingPaintDevice {
  public:
    explicit PaintedText(QSize size) : RecordingPaintDevice(size) {}
    ~PaintedText() override = default;

    QPaintEngine* paintEngine() const override { return &engine_; }
    const QStringList& texts() const { return engine_.texts; }
    // The font of each run, in the order of texts(): a text drawn smaller shows here.
    const QList<QFont>& fonts() const { return engine_.fonts; }
    bool anyContains(const QString& part) const {
        for (const QString& text : engine_.texts)
            if (text.contains(part))
                return true;
        return false;
    }

  private:
    class Engine final : public QPaintEngine {
      public:
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawImage(const QRectF&, const QImage&, const QRectF&,
                       Qt::ImageConversionFlags) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF&, const QTextItem& item) override {
            texts << item.text();
            fonts << item.font();
        }
        Type type() const override { return QPaintEngine::User; }
        QStringList texts;
        QList<QFont> fonts;
    };

    mutable Engine engine_;
};

// What `widget` and its children draw, text by text.
inline QStringList paintedTexts(QWidget& widget) {
    PaintedText device(widget.size());
    widget.render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
    return device.texts();
}

}  // namespace brivane::testing
