// Small pieces the radar's side panel and inspector are built from: a plain-text label in
// a font and colour, a symbol drawn at a size, a line of a symbol and wrapping text, the
// clean button with its gradient, the recommendation rows and the failures list.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QListView>
#include <QString>
#include <string>
#include <vector>

#include "radar/radar_panel_text.h"

namespace brivane::kit {
class ParagraphLabel;
class RowItemModel;
}  // namespace brivane::kit

namespace brivane::radar::ui {

// Plain text, never rich text; transparent to the mouse.
QLabel* radarLabel(const QString& text, const QFont& font, QColor color, QWidget* parent);

class RadarSymbolView : public QWidget {
    Q_OBJECT
  public:
    RadarSymbolView(std::string symbol, double pixelSize, QColor color, QWidget* parent = nullptr);
    void setSymbol(std::string symbol, QColor color);
    const std::string& symbol() const { return symbol_; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::string symbol_;
    double pixelSize_;
    QColor color_;
};

// A symbol and a text that wraps beside it, the symbol on the first line.
class RadarSymbolLine : public QWidget {
    Q_OBJECT
  public:
    RadarSymbolLine(std::string symbol, QColor symbolColor, const QFont& font, QColor textColor,
                    QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;

  private:
    RadarSymbolView* symbol_;
    kit::ParagraphLabel* text_;
};

// Label and count per recommendation, after a coloured capsule.
class RadarRecommendationRowsView : public QWidget {
    Q_OBJECT
  public:
    explicit RadarRecommendationRowsView(QWidget* parent = nullptr);
    void setRows(std::vector<RadarRecommendationRow> rows);
    const std::vector<RadarRecommendationRow>& rows() const { return rows_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::vector<RadarRecommendationRow> rows_;
};

// The panel's one primary action: sparkles, title over subtitle, an arrow, on the teal
// to cyan gradient.
class RadarCleanButton : public QAbstractButton {
    Q_OBJECT
  public:
    explicit RadarCleanButton(QWidget* parent = nullptr);
    void setState(const RadarCleanButtonState& state);
    const QString& subtitle() const { return subtitle_; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QString subtitle_;
};

// An action of the inspector: symbol and title at the leading side of a capsule that
// fills its width; red when destructive.
class RadarActionPill : public QAbstractButton {
    Q_OBJECT
  public:
    RadarActionPill(std::string symbol, const QString& title, bool destructive,
                    QWidget* parent = nullptr);
    // Drawn at this opacity (a button that cannot act is faded).
    void setOpacity(double opacity);
    double opacity() const { return opacity_; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    std::string symbol_;
    bool destructive_;
    double opacity_ = 1;
};

// The last clean's failures: the name over the reason, one row each, from a row model.
class RadarFailureListView : public QListView {
    Q_OBJECT
  public:
    static constexpr int kRowHeight = 34;
    static constexpr int kVisibleRows = 4;
    explicit RadarFailureListView(kit::RowItemModel* model, QWidget* parent = nullptr);
    QSize sizeHint() const override;
};

}  // namespace brivane::radar::ui
