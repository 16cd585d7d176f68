// The small pieces of the applications manager: the pill buttons of the category rail and
// the sidebars (title, count, lit when chosen, lit faintly under the pointer), the leftovers
// sidebar's rows, the update-source badge, the gradient symbol tile, the empty detail view
// and the manager's primary button. Texts are plain.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <string>
#include <string_view>

#include "applications/ui/applications_chrome.h"
#include "applications/viewmodel/applications_manager_values.h"

class QPainter;
class QScrollArea;

namespace brivane::kit {
class HoverState;
}

namespace brivane::apps_ui {

QColor screenColor(const ScreenTint& tint);

// A rounded tile of a linear gradient from `from` (top leading) to `to` (bottom trailing),
// with a white symbol at 16 points bold in its middle.
void paintSymbolTile(QPainter& painter, const QRectF& box, QColor from, QColor to,
                     std::string_view symbol);
// The badge drawn with its top left at `origin`; returns its size.
QSizeF updateSourceBadgeSize(const UpdateSourceBadge& badge);
void paintUpdateSourceBadge(QPainter& painter, const QPointF& origin,
                            const UpdateSourceBadge& badge);

// A row of the rail or a sidebar button: the title at the leading edge, the count (when it
// has one) at the trailing edge.
class ManagerPillButton : public FocusRingButton {
  public:
    struct Look {
        double titleSize = 14;
        double padX = 18;
        double padY = 9;
        double radius = 8;
        bool hovers = true;
    };
    static Look railLook() { return {15, 16, 11, 10, true}; }
    static Look filterLook() { return {14, 18, 9, 8, true}; }
    static Look kindLook() { return {14, 18, 9, 8, false}; }

    ManagerPillButton(Look look, QWidget* parent = nullptr);
    void set(const QString& title, std::optional<int> count, bool primary, bool selected);
    bool isSelected() const { return selected_; }
    std::optional<int> count() const { return count_; }
    // The fill under the pointer at this moment (0 away, 0.06 over it); 0.14 when chosen.
    double fillOpacity() const;
    kit::HoverState* hover() const { return hover_; }
    QSize sizeHint() const override;

  protected:
    RingShape ringShape() const override;
    void paintEvent(QPaintEvent* event) override;

  private:
    Look look_;
    std::optional<int> count_;
    bool primary_ = false;
    bool selected_ = false;
    kit::HoverState* hover_ = nullptr;
};

// A leftovers sidebar row: the tinted tile, the title and the item summary.
class LeftoversSidebarButton : public FocusRingButton {
  public:
    explicit LeftoversSidebarButton(QWidget* parent = nullptr);
    void set(const LeftoversSidebarRow& row);
    const LeftoversSidebarRow& row() const { return row_; }
    QSize sizeHint() const override;

  protected:
    RingShape ringShape() const override;
    void paintEvent(QPaintEvent* event) override;

  private:
    LeftoversSidebarRow row_;
};

// The centred seal and message of an empty list or detail; a warning sign in place of the
// seal when the list is empty only because something could not be checked. The message
// wraps at words, line breaks kept.
class ApplicationsEmptyDetailView : public QWidget {
  public:
    explicit ApplicationsEmptyDetailView(const QString& message, QWidget* parent = nullptr);
    void setMessage(const QString& message, bool warning = false);
    QString message() const { return message_; }
    bool warns() const { return warning_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString message_;
    bool warning_ = false;
};

// The manager's primary action (the white button), at half opacity while disabled.
class ApplicationsPrimaryButton : public CardButton {
  public:
    explicit ApplicationsPrimaryButton(const QString& text, QWidget* parent = nullptr);
    // The shown text and the enabled state with its opacity.
    void setState(const QString& text, bool enabled);
};

// A status of a few lines (a removal's outcome, then one failed item a line), in plain
// text: wrapped to the room its row leaves it and never wider, at most `maxLines` tall.
// Past that the last line shown ends in "…", and the whole text is its tooltip.
class StatusLines : public QWidget {
  public:
    StatusLines(const QFont& font, QColor colour, int maxLines, QWidget* parent = nullptr);
    void setText(const QString& text);
    const QString& text() const { return text_; }
    int maxLines() const { return maxLines_; }
    // The lines drawn at this width.
    QStringList lines(int width) const;
    // Whether some of the text is left out at the current width.
    bool isCut() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void followCut();

    QString text_;
    QColor colour_;
    int maxLines_;
};

// A scroll area that draws nothing of its own, for content over the pane's material.
QScrollArea* makeClearScrollArea(QWidget* parent);
// The widget inside a container that insets it by these margins.
QWidget* inset(QWidget* widget, int left, int top, int right, int bottom, QWidget* parent);

// A line of the pane under a divider: a thin rule of white at this opacity.
QWidget* makeDivider(double opacity, Qt::Orientation orientation, QWidget* parent);

}  // namespace brivane::apps_ui
