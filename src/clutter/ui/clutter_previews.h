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

// One "Title:" and value line.
class ClutterMetadataRow final : public QWidget {
    Q_OBJECT
  public:
    explicit ClutterMetadataRow(const QString& title, QWidget* parent = nullptr);
    void setValue(const QString& value);
    QString value() const { return value_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString title_;
    QString value_;
};

class ClutterMetadataView final : public QWidget {
    Q_OBJECT
  public:
    explicit ClutterMetadataView(QWidget* parent = nullptr);
    void setItem(const ClutterFileItem& item);
    QAbstractButton* revealButton() const { return reveal_; }
    ClutterMetadataRow* row(int index) const { return rows_[index]; }
    bool showsDimensions() const;

  private:
    void showFacts(const ClutterFileFacts& facts);

    std::optional<ClutterFileItem> item_;
    QLabel* name_;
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
