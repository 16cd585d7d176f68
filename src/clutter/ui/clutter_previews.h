// The small views the clutter manager's panes show of one file: the row icon (its
// thumbnail, the file manager's icon or the kind symbol), the large preview that fades
// in once decoded, the metadata list with the reveal button, and the empty state.
// Pictures come from the shared caches and loader; a result for another file than the
// one shown now is dropped.
#pragma once

#include <QImage>
#include <QLabel>
#include <QWidget>
#include <functional>
#include <optional>

#include "clutter/model/clutter_file_item.h"
#include "clutter/viewmodel/clutter_image_caches.h"

class QAbstractButton;

namespace brivane::kit {
class AnimatedValue;
}

namespace brivane::clutter_ui {

// The picture's pixels as Qt draws them, without a copy: valid while `picture` lives.
QImage clutterPictureImage(const ClutterPicture& picture);

// Paints the row icon of `item` into `rect`. On a miss it starts the load and calls
// `arrived` on the main thread once there is something new to draw.
void paintClutterFileRowIcon(QPainter& painter, const QRectF& rect, const ClutterFileItem& item,
                             const std::function<void()>& arrived);

class ClutterPreviewImage final : public QWidget {
    Q_OBJECT
  public:
    ClutterPreviewImage(bool showsPlate, bool fillsFrame, QWidget* parent = nullptr);

    // The file shown: a cached picture at once, else the old one fades out and the new
    // one loads.
    void setItem(const ClutterFileItem& item);
    const std::optional<ClutterFileItem>& item() const { return item_; }
    bool hasPicture() const { return picture_ != nullptr; }
    double pictureOpacity() const;

    QSize sizeHint() const override { return {520, 520}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void load();

    bool showsPlate_;
    bool fillsFrame_;
    std::optional<ClutterFileItem> item_;
    ClutterPicture picture_;
    kit::AnimatedValue* opacity_;
};

// `text` broken into at most `maxLines` lines of `width`: at spaces where it can, inside
// a word where it must, the last line cut short with an ellipsis when the rest does not fit.
QStringList clutterWrappedLines(const QString& text, const QFont& font, double width, int maxLines);

// A file name on at most two lines; a long name without spaces is broken, then cut.
class ClutterNameText final : public QWidget {
    Q_OBJECT
  public:
    ClutterNameText(const QFont& font, QColor color, int maxLines, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return text_; }
    QStringList lines() const { return clutterWrappedLines(text_, font(), width(), maxLines_); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString text_;
    QColor color_;
    int maxLines_;
};

// One "Title:" and value line; the titles of one list share the width of the widest.
class ClutterMetadataRow final : public QWidget {
    Q_OBJECT
  public:
    // The title column of the design, widened when a title needs more.
    static constexpr double kTitleWidth = 80;
    explicit ClutterMetadataRow(const QString& title, QWidget* parent = nullptr);
    void setValue(const QString& value);
    QString value() const { return value_; }
    QString title() const { return title_; }
    void setTitleWidth(double width);
    double titleWidth() const { return titleWidth_; }
    // What the title needs at its font.
    double titleAdvance() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString title_;
    QString value_;
    double titleWidth_ = kTitleWidth;
};

class ClutterMetadataView final : public QWidget {
    Q_OBJECT
  public:
    explicit ClutterMetadataView(QWidget* parent = nullptr);
    void setItem(const ClutterFileItem& item);
    QAbstractButton* revealButton() const { return reveal_; }
    ClutterMetadataRow* row(int index) const { return rows_[index]; }
    ClutterNameText* name() const { return name_; }
    QLabel* folder() const { return folder_; }
    bool showsDimensions() const;

  signals:
    // The facts read off the main thread arrived; the view may have grown a row.
    void factsShown();

  private:
    void showFacts(const ClutterFileFacts& facts);

    std::optional<ClutterFileItem> item_;
    ClutterNameText* name_;
    QLabel* folder_;
    QAbstractButton* reveal_;
    ClutterMetadataRow* rows_[5];
};

class ClutterEmptyDetailView final : public QWidget {
    Q_OBJECT
  public:
    explicit ClutterEmptyDetailView(QWidget* parent = nullptr);
    void setMessage(const QString& message);
    QString message() const { return message_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString message_;
};

}  // namespace brivane::clutter_ui
