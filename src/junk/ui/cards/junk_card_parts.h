// The pieces the junk modal cards are built from: the header badge, the determinate bar,
// texts in the cards' fonts, the header row, the metric tiles, the button row, the panel
// of a first failure, and the frame that brings a card in and out scaling from 0.98 with
// a fade on the frame clock.
#pragma once

#include <QColor>
#include <QGraphicsEffect>
#include <QPointer>
#include <QWidget>
#include <string>
#include <vector>

#include "app/kit/kit_font.h"
#include "junk/viewmodel/junk_removal_card_texts.h"

class QBoxLayout;
class QHBoxLayout;
class QLabel;

namespace brivane::kit {
class AnimatedValue;
class OverlayHost;
class ParagraphLabel;
}  // namespace brivane::kit

namespace brivane::junk::ui {

class JunkButton;

namespace card {

// A rounded tile of the tint at 0.18 with the symbol on it, 54 x 54.
class Badge final : public QWidget {
    Q_OBJECT

  public:
    Badge(std::string symbol, QColor symbolColor, QColor tint, double symbolSize,
          QWidget* parent = nullptr);
    Badge(const JunkCardBadge& badge, double symbolSize, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor tint_;
};

// The determinate bar: a track of white 0.1 and the fraction in green.
class ProgressBar final : public QWidget {
    Q_OBJECT

  public:
    ProgressBar(double fraction, QWidget* parent);
    double fraction() const { return fraction_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    double fraction_;
};

// The first failure or protection of a report: its name over its message (at most three
// lines), on a faint tile.
class DetailPanel final : public QWidget {
    Q_OBJECT

  public:
    DetailPanel(const std::string& name, const std::string& message, double fill,
                double nameOpacity, bool shield, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    double fill_;
};

QLabel* label(const std::string& text, double size, FontWeight weight, QColor color,
              QWidget* parent, FontDesign design = FontDesign::standard);
// A wrapping paragraph, never cut, in the medium weight.
kit::ParagraphLabel* paragraph(const std::string& text, double size, double opacity, double spacing,
                               QWidget* parent);
// The card's column: `spacing` between children, `padding` on every edge.
QBoxLayout* column(QWidget* card, int spacing, int padding);
// Badge beside the title over its paragraph.
QWidget* header(QWidget* badge, const std::string& title, const std::string& paragraph,
                QWidget* parent, Qt::Alignment badgeAlignment = Qt::AlignTop);
// The indeterminate spinner in the large size.
QWidget* largeSpinner(QWidget* parent);
// A scroll area with visible bars around `content`, as high as the content up to `maximum`.
QWidget* cappedScroll(QWidget* content, int maximum, QWidget* parent);
// A spinner beside the title over the active name (cut in the middle).
QWidget* spinnerHeader(const std::string& title, const QString& activeName, QWidget* parent);
// A progress card's content: the spinner header, the bar at the fraction and the counter
// sentence below it.
void fillProgress(QWidget* card, const std::string& title, const QString& activeName,
                  double fraction, const std::string& detail);
// The metric tiles, sharing the row's width.
QWidget* figureRow(const std::vector<JunkCardFigure>& figures, QWidget* parent);
// Dismissing button at the leading edge, the action at the trailing one, with whatever
// sits between them after the spacer.
QHBoxLayout* buttonRow(JunkButton* dismiss, JunkButton* action, QWidget* middle = nullptr);
// A label and its value at the two ends of a row.
QWidget* metricRow(const JunkCardFigure& figure, QWidget* parent);

// Draws its widget scaled about the centre (from 0.98 at 0 to 1 at 1) and faded.
class ScaleFadeEffect final : public QGraphicsEffect {
  public:
    static constexpr double kHiddenScale = 0.98;
    explicit ScaleFadeEffect(QObject* parent = nullptr) : QGraphicsEffect(parent) {}
    void setPresence(double presence);
    double presence() const { return presence_; }
    double scale() const { return kHiddenScale + (1 - kHiddenScale) * presence_; }

  protected:
    void draw(QPainter* painter) override;

  private:
    double presence_ = 1;
};

}  // namespace card

// The frame of a shown card, which comes in and goes out on the frame clock.
class JunkModalBackdrop : public QWidget {
    Q_OBJECT
  public:
    explicit JunkModalBackdrop(QWidget* content);
    QWidget* content() const { return content_; }
    // 0 hidden, 1 in place; and the scale it is drawn at.
    double presence() const;
    double scale() const;
    bool isLeaving() const { return leaving_; }

    void enter();
    // Takes no input while it goes; then off the host and deleted.
    void leave(kit::OverlayHost* host);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QWidget* content_;
    card::ScaleFadeEffect* effect_;
    kit::AnimatedValue* presence_;
    QPointer<kit::OverlayHost> host_;
    bool leaving_ = false;
};

}  // namespace brivane::junk::ui
