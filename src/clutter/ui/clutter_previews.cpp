/*
 * Draws what the clutter manager shows of a single file, mixing free painting functions with
 * widgets that paint themselves. Pictures and file facts follow one path: a view asks the shared
 * cache or loader, uses whatever comes back at once, and otherwise waits for a callback that
 * updates its fields and repaints. The two views that wait this way hold themselves through a
 * QPointer and compare the URL in the callback with the item they show now. Text is measured and
 * wrapped by the same helpers that draw it, so the heights given to layouts match what is painted.
 */
#include "clutter/ui/clutter_previews.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QTextLayout>
#include <QVBoxLayout>
#include <cmath>
#include <vector>

#include "app/kit/animated_value.h"
#include "app/kit/disk_text.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/painting.h"
#include "app/kit/symbols.h"
#include "clutter/ui/clutter_card_chrome.h"
#include "clutter/ui/clutter_manager_rules.h"
#include "clutter/viewmodel/clutter_manager_texts.h"
#include "clutter/viewmodel/clutter_vocabulary.h"
#include "platform/qt/file_icons.h"
#include "platform/qt/file_revealer.h"
#include "platform/text/localization.h"
#include "scan/byte_count_format.h"

namespace brivane::clutter_ui {

using kit::qtText;
using kit::white;
using platform::L;

// Rows are taken as tightly packed, four bytes a pixel: a picture 100 wide has a stride of 400. A
// null or invalid picture gives a null QImage, which callers must expect.
QImage clutterPictureImage(const ClutterPicture& picture) {
    if (picture == nullptr || !picture->isValid())
        return {};
    return QImage(picture->pixels.data(), picture->width, picture->height, picture->width * 4,
                  QImage::Format_RGBA8888_Premultiplied);
}

namespace {

// Centres the scaled source on the frame. A 400x200 source in a 100x100 frame becomes 100x50,
// starting 25 below the top. With `fills` it becomes 200x100, starting 50 left of the frame, so
// the caller has to clip what hangs over.
QRectF fitted(const QSizeF& source, const QRectF& frame, bool fills) {
    const QSizeF drawn =
        source.scaled(frame.size(), fills ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    return {frame.center().x() - drawn.width() / 2, frame.center().y() - drawn.height() / 2,
            drawn.width(), drawn.height()};
}

}  // namespace

void paintClutterFileRowIcon(QPainter& painter, const QRectF& rect, const ClutterFileItem& item,
                             const std::function<void()>& arrived) {
    // The clip and render hints set below would otherwise leak into whatever the caller paints
    // next; the matching restore is at the end, and no path returns before it.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPainterPath shape = kit::continuousRoundedRect(rect, 8);
    // Everything after this, picture or icon, gets the plate's rounded corners from the clip.
    painter.setClipPath(shape);
    const bool image = isImageFile(item);
    painter.fillPath(shape, white(rowIconPlateOpacity(image)));
    // Copies `arrived`, because the load can end long after the caller's reference is gone. It
    // takes any arguments since only the fact that something came matters, and an empty function
    // is allowed.
    const auto done = [arrived](const auto&...) {
        if (arrived)
            arrived();
    };
    bool drawn = false;
    if (image) {
        // An image file that gives no thumbnail keeps its plate and kind symbol.
        if (ClutterPicture picture = ClutterPictureLoader::shared().thumbnail(item.url, done)) {
            const QImage pixels = clutterPictureImage(picture);
            painter.drawImage(fitted(QSizeF(pixels.size()), rect, false), pixels);
            drawn = true;
        }
    } else {
        // Files that aren't images show the file manager's icon, looked up by path; `arrived`
        // plays no part here.
        auto& icons = platform::qt::IconCache::shared();
        const auto icon = icons.icon(platform::qt::IconRequest::file(item.url.path()));
        if (icon && !icon->isNull()) {
            const QRectF inner = rect.adjusted(4, 4, -4, -4);
            // The pixmap is requested in device pixels to stay sharp: an inner width of 32 at a
            // ratio of 2 asks for 64. The empty source rectangle in the draw call stands for the
            // whole pixmap.
            const int side =
                static_cast<int>(inner.width() * painter.device()->devicePixelRatioF());
            painter.drawPixmap(inner, icon->pixmap(side, side), QRectF());
            drawn = true;
        }
    }
    // Reached with nothing drawn both while a thumbnail is still loading and when no icon could be
    // had, so the plate never stays blank.
    if (!drawn)
        kit::paintSymbol(painter, rowIconSymbol(item.kind), rect, 22, white(0.45));
    painter.restore();
}

// ---- Preview

ClutterPreviewImage::ClutterPreviewImage(bool showsPlate, bool fillsFrame, QWidget* parent)
    : QWidget(parent),
      showsPlate_(showsPlate),
      fillsFrame_(fillsFrame),
      opacity_(new kit::AnimatedValue(this, 0)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setMaximumWidth(980);
    // Each step of the fade must repaint, as paintEvent reads the opacity only when it runs.
    connect(opacity_, &kit::AnimatedValue::changed, this, qOverload<>(&QWidget::update));
}

double ClutterPreviewImage::pictureOpacity() const {
    return opacity_->value();
}

// Setting the same URL again refreshes the stored item but leaves picture and fade alone, so
// repeated calls don't make the preview flicker or load twice.
void ClutterPreviewImage::setItem(const ClutterFileItem& item) {
    const bool sameFile = item_ && item_->url == item.url;
    item_ = item;
    if (sameFile)
        return;
    picture_ = clutterFullImageCache().image(item.url);
    opacity_->animateTo(picture_ != nullptr ? 1 : 0, ClutterManagerMotion::previewFade());
    // Needs `item_` already set, since load() reads the URL and kind from it.
    if (picture_ == nullptr)
        load();
    update();
}

void ClutterPreviewImage::load() {
    // The widget may be destroyed before the loader answers; the QPointer then turns null and the
    // callback does nothing.
    QPointer<ClutterPreviewImage> self(this);
    const platform::FileURL wanted = item_->url;
    // The loader can answer in two ways: a picture returned here is used straight away, while a
    // null result leaves the view empty until the callback fills it.
    picture_ = ClutterPictureLoader::shared().preview(
        wanted, isImageFile(*item_),
        [self](const platform::FileURL& url, const ClutterPicture& picture) {
            // A picture that comes after the view moved on to another file is dropped.
            if (self == nullptr || !self->item_ || !(self->item_->url == url))
                return;
            self->picture_ = picture;
            self->opacity_->animateTo(picture != nullptr ? 1 : 0,
                                      ClutterManagerMotion::previewFade());
            self->update();
        });
    // setItem has just sent the opacity towards 0 for the missing picture, so a picture returned
    // at once has to turn it back to 1.
    if (picture_ != nullptr)
        opacity_->animateTo(1, ClutterManagerMotion::previewFade());
}

// The plate is filled before the opacity is set, so only the picture fades while the plate stays
// steady.
void ClutterPreviewImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame(rect());
    painter.setClipRect(frame);
    if (showsPlate_)
        painter.fillRect(frame, white(0.06));
    if (picture_ == nullptr)
        return;
    painter.setOpacity(opacity_->value());
    const QImage pixels = clutterPictureImage(picture_);
    painter.drawImage(fitted(QSizeF(pixels.size()), frame, fillsFrame_), pixels);
}

// ---- Metadata

namespace {

// A capsule with a folder symbol. The tooltip and accessible name carry its meaning, because it
// shows no text.
class RevealButton final : public PlainButton {
  public:
    explicit RevealButton(QWidget* parent) : PlainButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setToolTip(kit::plainToolTip(qtText(L("common.show_in_finder", "Show in Finder"))));
        setAccessibleName(qtText(L("common.show_in_finder", "Show in Finder")));
        // This makes 28 by 24. The symbol's 12x16 box is painted at (8, 4), which leaves 8 free on
        // both sides and 4 above and below; change the two together.
        setFixedSize(12 + 16, 12 + 8 + 4);
        setCapsuleFocusRing();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset keeps the outline off the widget's edge, where painting is cut off.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.fillPath(kit::continuousRoundedRect(box, box.height() / 2),
                         white(isDown() ? 0.2 : 0.12));
        kit::strokeContinuousOutline(painter, box, box.height() / 2, white(0.18));
        kit::paintSymbol(painter, "folder.fill", QRectF(8, 4, 12, 12 + 4), 12, white(0.85));
    }
};

QLabel* plainLabel(const QFont& font, QColor color, QWidget* parent) {
    auto* label = new QLabel(parent);
    // Folder names are arbitrary text; without this, QLabel could read one that holds tags as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

}  // namespace

// Works in two passes: QTextLayout first finds where each line starts and how long it is, then the
// strings are cut from those spans. Empty text or a width of zero or less gives no lines, and a
// `maxLines` of zero or less means no limit.
QStringList clutterWrappedLines(const QString& text, const QFont& font, double width,
                                int maxLines) {
    QStringList lines;
    if (text.isEmpty() || width <= 0)
        return lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    std::vector<std::pair<int, int>> spans;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before the next createLine, since it decides how much text this
        // line takes and so where the following one starts.
        line.setLineWidth(width);
        spans.emplace_back(line.textStart(), line.textLength());
    }
    layout.endLayout();
    const int kept = maxLines > 0 ? std::min<int>(maxLines, static_cast<int>(spans.size()))
                                  : static_cast<int>(spans.size());
    for (int i = 0; i < kept; ++i) {
        // True only if lines were dropped. With spans starting at 0, 10 and 22 and `maxLines` 2,
        // the second line receives everything from 10 on and is elided to the width.
        const bool last = i == kept - 1 && kept < static_cast<int>(spans.size());
        // The last line shown takes the rest of the text and gives up its end.
        const QString part = last ? text.mid(spans[static_cast<std::size_t>(i)].first)
                                  : text.mid(spans[static_cast<std::size_t>(i)].first,
                                             spans[static_cast<std::size_t>(i)].second);
        // A span includes the space it was broken at, so the ends are trimmed.
        lines << (last ? QFontMetricsF(font).elidedText(part.trimmed(), Qt::ElideRight, width)
                       : part.trimmed());
    }
    return lines;
}

ClutterNameText::ClutterNameText(const QFont& font, QColor color, int maxLines, QWidget* parent)
    : QWidget(parent), color_(color), maxLines_(maxLines) {
    setFont(font);
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Tells layouts to ask heightForWidth; otherwise they would go by the size hint's height and a
    // narrow column could cut off the second line.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ClutterNameText::setText(const QString& text) {
    if (text == text_)
        return;
    text_ = text;
    // New text can wrap to a different number of lines, so the layout has to ask for the height
    // again as well as repaint.
    updateGeometry();
    update();
}

// Empty text still counts as one line, so the row keeps its height before a name is set. Rounding
// goes up: two lines of 24.5 need 49.
int ClutterNameText::heightForWidth(int width) const {
    const auto count =
        static_cast<int>(clutterWrappedLines(text_, font(), std::max(1, width), maxLines_).size());
    return static_cast<int>(std::ceil(std::max(1, count) * QFontMetricsF(font()).height()));
}

// Prefers a single line up to 400 wide. A name that measures 620 hints 400 and the height it has
// when wrapped there.
QSize ClutterNameText::sizeHint() const {
    const int width = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text_)));
    return {std::min(width, 400), heightForWidth(std::min(width, 400))};
}

QSize ClutterNameText::minimumSizeHint() const {
    return {40, static_cast<int>(std::ceil(QFontMetricsF(font()).height()))};
}

void ClutterNameText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    painter.setPen(color_);
    // Must be the line height heightForWidth multiplies by, or the last line would run out of the
    // widget.
    const double line = QFontMetricsF(font()).height();
    double y = 0;
    for (const QString& text : lines()) {
        painter.drawText(QRectF(0, y, width(), line), Qt::AlignLeft | Qt::AlignVCenter, text);
        y += line;
    }
}

namespace {

// Shared by titleAdvance and paintEvent, so a title is measured in the font it is drawn in.
QFont metadataTitleFont() {
    return kit::systemFont(15, FontWeight::semibold);
}

}  // namespace

ClutterMetadataRow::ClutterMetadataRow(const QString& title, QWidget* parent)
    : QWidget(parent), title_(title) {
    setFixedHeight(QFontMetrics(kit::systemFont(15, FontWeight::bold)).height() + 2);
    setMinimumWidth(200);
}

void ClutterMetadataRow::setValue(const QString& value) {
    value_ = value;
    update();
}

double ClutterMetadataRow::titleAdvance() const {
    return std::ceil(QFontMetricsF(metadataTitleFont()).horizontalAdvance(title_));
}

void ClutterMetadataRow::setTitleWidth(double width) {
    titleWidth_ = width;
    update();
}

void ClutterMetadataRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFont titleFont = metadataTitleFont();
    const QFont valueFont = kit::systemFont(15, FontWeight::bold);
    painter.setFont(titleFont);
    painter.setPen(white(0.62));
    painter.drawText(QRectF(0, 0, titleWidth_, height()), Qt::AlignLeft | Qt::AlignVCenter, title_);
    painter.setFont(valueFont);
    painter.setPen(white(0.92));
    // The value starts 18 after the title column: with a column of 80 and a row 300 wide it begins
    // at 98 and has 202 left, beyond which it is elided in the middle.
    const int x = static_cast<int>(titleWidth_) + 18;
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     kit::elidedMiddle(value_, valueFont, width() - x));
}

ClutterMetadataView::ClutterMetadataView(QWidget* parent)
    : QWidget(parent),
      name_(new ClutterNameText(kit::systemFont(20, FontWeight::bold), white(0.92), 2, this)),
      folder_(plainLabel(kit::systemFont(15, FontWeight::semibold), white(0.55), this)),
      reveal_(new RevealButton(this)) {
    reveal_->setObjectName(QStringLiteral("clutterRevealButton"));
    name_->setObjectName(QStringLiteral("clutterMetadataName"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(name_);
    auto* folderRow = new QHBoxLayout;
    folderRow->setSpacing(8);
    // Neither widget gets stretch and the spacer after them does, which keeps the button right
    // beside the folder name instead of at the far edge.
    folderRow->addWidget(folder_, 0);
    folderRow->addWidget(reveal_, 0, Qt::AlignVCenter);
    folderRow->addStretch(1);
    column->addLayout(folderRow);
    column->addSpacing(8);
    // The order fixes the row indexes: setItem writes rows 2 and 3, showFacts writes 0, 1 and 4,
    // and row 4 is the one that hides. Reordering the titles means changing those too.
    const QString titles[] = {qtText(L("clutter.metadata.modified", "Modified:")),
                              qtText(L("clutter.metadata.created", "Created:")),
                              qtText(L("clutter.metadata.size", "Size:")),
                              qtText(L("clutter.metadata.file_type", "File Type:")),
                              qtText(L("clutter.metadata.dimensions", "Dimensions:"))};
    // Our fonts set "Dimensions:" wider than the design's 80: the column takes the widest.
    double titleWidth = ClutterMetadataRow::kTitleWidth;
    for (int i = 0; i < 5; ++i) {
        rows_[i] = new ClutterMetadataRow(titles[i], this);
        titleWidth = std::max(titleWidth, rows_[i]->titleAdvance());
        column->addWidget(rows_[i]);
    }
    // Needs its own loop, because the widest title is known only once all five rows have been
    // measured.
    for (ClutterMetadataRow* row : rows_)
        row->setTitleWidth(titleWidth);
    rows_[4]->hide();
    connect(reveal_, &QAbstractButton::clicked, this, [this] {
        // Before the first setItem there is no file, and a click does nothing.
        if (item_)
            platform::qt::revealInFileManager(item_->url.path());
    });
}

// Asks isHidden rather than isVisible, so the answer holds even while the view itself is not on
// screen.
bool ClutterMetadataView::showsDimensions() const {
    return !rows_[4]->isHidden();
}

// Fills in what the item already knows, then requests the rest, which has to be read from the
// file.
void ClutterMetadataView::setItem(const ClutterFileItem& item) {
    item_ = item;
    name_->setText(kit::nameText(item.url.lastPathComponent()));
    const QString folder = kit::nameText(item.parentDisplayName());
    // The label is cut at 360 in the middle, so the tooltip carries the full folder name.
    folder_->setText(kit::elidedMiddle(folder, folder_->font(), 360));
    folder_->setToolTip(kit::plainToolTip(folder));
    rows_[2]->setValue(qtText(formatByteCount(item.size)));
    // The extension is the file's own text.
    rows_[3]->setValue(kit::nameText(clutterFileTypeText(item.url)));
    QPointer<ClutterMetadataView> self(this);
    const auto facts = ClutterPictureLoader::shared().facts(
        item.url, [self](const platform::FileURL& url, const ClutterFileFacts& facts) {
            if (self != nullptr && self->item_ && self->item_->url == url)
                self->showFacts(facts);
        });
    // Facts that are at hand are shown now; otherwise empty ones replace the previous file's dates
    // and dimensions until the callback comes. Either way factsShown is emitted.
    showFacts(facts.value_or(ClutterFileFacts{}));
}

// A file without dimensions hides the last row, which changes the view's height; the signal goes
// out only after all rows are set, so listeners measure the final state.
void ClutterMetadataView::showFacts(const ClutterFileFacts& facts) {
    rows_[0]->setValue(qtText(metadataDateText(facts.modified)));
    rows_[1]->setValue(qtText(metadataDateText(facts.created)));
    rows_[4]->setValue(qtText(facts.dimensions.value_or("")));
    rows_[4]->setVisible(facts.dimensions.has_value());
    emit factsShown();
}

// ---- Empty state

ClutterEmptyDetailView::ClutterEmptyDetailView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setObjectName(QStringLiteral("clutterEmptyDetail"));
    setMinimumHeight(120);
}

void ClutterEmptyDetailView::setMessage(const QString& message) {
    message_ = message;
    update();
}

void ClutterEmptyDetailView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = kit::systemFont(14, FontWeight::medium);
    const double textHeight = QFontMetricsF(font).height();
    // Symbol, gap and text are centred as one block. In a height of 120 with text 17 high, the
    // block is 77, the symbol starts at 21.5 and the text 60 lower, at 81.5.
    const double block = 48 + 12 + textHeight;
    const double top = (height() - block) / 2;
    kit::paintSymbol(painter, "checkmark.seal", QRectF(0, top, width(), 48), 48, white(0.35));
    painter.setFont(font);
    painter.setPen(white(0.62));
    painter.drawText(QRectF(16, top + 60, width() - 32, textHeight + 4),
                     Qt::AlignHCenter | Qt::AlignTop, message_);
}

}  // namespace brivane::clutter_ui
