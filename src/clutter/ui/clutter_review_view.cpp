/*
 * Builds the screen that sums up a clutter report as four cards, with a restart button, a
 * permission banner, a headline and a button to see all files. The view model drives it: a change
 * of the report runs rebuild(), which discards the cards, makes new ones and lets placeCards() set
 * their geometry by hand. Clicks go the other way, from a card's signal to the view model. Inside
 * a small card, texts and previews share the width, and each resize decides anew how many lines
 * the texts may take. Order matters in the card list, as placement goes by index.
 */
#include "clutter/ui/clutter_review_view.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/painting.h"
#include "app/kit/symbols.h"
#include "app/shell/shell_chrome.h"
#include "app/shell/ui/permission_guide.h"
#include "clutter/ui/clutter_screen_rules.h"
#include "platform/text/localization.h"
#include "scan/permission_manager.h"

namespace brivane::clutter_ui {

using platform::L;

namespace {

// The top bar's Restart: a symbol and a text, no chrome.
class RestartButton final : public PlainButton {
  public:
    explicit RestartButton(QWidget* parent) : PlainButton(parent) {
        setText(kit::qtText(L("common.restart", "Restart")));
        setObjectName(QStringLiteral("clutterRestart"));
    }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(font14());
        // Symbol 16, gap 7, the text and 8 to spare. The paint code starts at x = 2, so the text
        // begins at 25 and 6 remain on its right.
        return {static_cast<int>(std::ceil(16 + 7 + metrics.horizontalAdvance(text()) + 8)), 28};
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Opacity on the painter dims symbol and text together.
        painter.setOpacity(isDown() ? kPressedOpacity : 1.0);
        const QColor color = kit::white(0.75);
        const double mid = height() / 2.0;
        kit::paintSymbol(painter, "arrow.counterclockwise", QRectF(2, mid - 8, 16, 16), 16, color);
        painter.setFont(font14());
        painter.setPen(color);
        painter.drawText(QRectF(2 + 16 + 7, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft,
                         text());
    }

  private:
    static QFont font14() { return kit::systemFont(14, FontWeight::semibold); }
};

// "View All Files": a glass pill, dimmed to 0.55 while there is nothing to see.
class ViewAllButton final : public PlainButton {
  public:
    explicit ViewAllButton(QWidget* parent) : PlainButton(parent) {
        setText(kit::qtText(L("clutter.review.view_all_button", "View All Files")));
        setObjectName(QStringLiteral("clutterViewAll"));
    }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(kit::systemFont(14, FontWeight::bold));
        // The 40 leaves 20 on each side of the centred label, and the 22 leaves 11 above and
        // below.
        return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + 40)),
                static_cast<int>(std::ceil(metrics.height() + 22))};
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Disabled is tested first, so it wins over the pressed look.
        painter.setOpacity(!isEnabled() ? 0.55 : isDown() ? kPressedOpacity : 1.0);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QPainterPath shape = kit::continuousRoundedRect(box, 12);
        // The glass lies on the material: straight on the field, the glow can be as light
        // as the white label.
        kit::paintMaterial(painter, shape, Material::ultraThin);
        painter.fillPath(shape, kit::white(0.16));
        kit::strokeContinuousOutline(painter, box, 12, kit::white(0.16));
        painter.setFont(kit::systemFont(14, FontWeight::bold));
        painter.setPen(kit::white(0.92));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// Lines centred, 6 apart: the headline keeps its line break between its two sentences.
class Headline final : public QWidget {
  public:
    explicit Headline(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("clutterHeadline"));
        setFont(kit::systemFont(28, FontWeight::bold));
    }
    void setText(const QString& text) {
        // Text without a line break gives a single line. The split is kept instead of the string,
        // as both measuring and painting go line by line.
        lines_ = text.split(QLatin1Char('\n'));
        updateGeometry();
        update();
    }
    QString text() const { return lines_.join(QLatin1Char('\n')); }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        double width = 0;
        for (const QString& line : lines_)
            width = std::max(width, metrics.horizontalAdvance(line));
        // Two lines of 33 need 2 * 33 + 6 = 72. The paint code advances by the same height plus 6,
        // so the two have to change together.
        const double height = lines_.size() * metrics.height() + (lines_.size() - 1) * 6;
        return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setPen(kit::white(0.94));
        const QFontMetricsF metrics(font());
        double y = 0;
        for (const QString& line : lines_) {
            painter.drawText(QRectF(0, y, width(), metrics.height()),
                             Qt::AlignHCenter | Qt::AlignTop, line);
            y += metrics.height() + 6;
        }
    }

  private:
    QStringList lines_;
};

// A card's title or subtitle: wrapped to its width on at most `maxLines` lines (0: any),
// shrunk down to `minScale` of its size before the last line is cut short.
class CardText final : public QWidget {
  public:
    CardText(const std::string& text, double size, FontWeight weight, double opacity, int maxLines,
             double minScale, double lineSpacing, QWidget* parent)
        : QWidget(parent),
          text_(kit::qtText(text)),
          size_(size),
          weight_(weight),
          color_(kit::white(opacity)),
          maxLines_(maxLines),
          minScale_(minScale),
          lineSpacing_(lineSpacing) {
        // Fixed vertically, so a layout gives the text just the height it computes for its width
        // and leaves spare room to the stretch items.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QString text() const { return text_; }
    // Lines beyond `maxLines` the text may take.
    void setExtraLines(int extra) {
        // The card calls this on every resize. An unchanged count returns early, so it doesn't ask
        // for a new layout each time.
        if (extra == extraLines_)
            return;
        extraLines_ = extra;
        updateGeometry();
        update();
        showWholeWhenCut();
    }
    int lineCount() const { return static_cast<int>(fitAt(width(), extraLines_).lines.size()); }
    QStringList shownLines() const { return fitAt(width(), extraLines_).lines; }
    bool hasHeightForWidth() const override { return true; }
    // Passes the current extra lines; heightFor takes them as an argument so that the card can
    // measure other counts without changing the widget.
    int heightForWidth(int width) const override { return heightFor(width, extraLines_); }
    int heightFor(int width, int extra) const {
        const Fit fit = fitAt(width, extra);
        // Measured with the font the fit chose, which may be the shrunk one. Three lines of 20
        // with a spacing of 4 need 60 + 8 = 68; the max below keeps empty text at 0.
        const double line = QFontMetricsF(fit.font).height();
        return static_cast<int>(std::ceil(
            fit.lines.size() * line + std::max<qsizetype>(0, fit.lines.size() - 1) * lineSpacing_));
    }
    // No width is known here, so 200 is assumed; heightForWidth corrects the height once the
    // layout has one.
    QSize sizeHint() const override { return {200, heightForWidth(200)}; }
    // The minimum height is that of the whole text at its present width, so a crowded layout can't
    // squeeze lines away. Before the first layout it falls back to 200.
    QSize minimumSizeHint() const override {
        return {40, heightForWidth(width() > 0 ? width() : 200)};
    }

  protected:
    void resizeEvent(QResizeEvent*) override {
        // The minimum size depends on the width, so after a change of width the layout has to ask
        // again. The test leaves out the request when the height already fits.
        if (height() != heightForWidth(width()))
            updateGeometry();
        showWholeWhenCut();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setPen(color_);
        const Fit fit = fitAt(width(), extraLines_);
        painter.setFont(fit.font);
        const double line = QFontMetricsF(fit.font).height();
        double y = 0;
        for (const QString& text : fit.lines) {
            painter.drawText(QRectF(0, y, width(), line), Qt::AlignLeft | Qt::AlignVCenter, text);
            y += line + lineSpacing_;
        }
    }

  private:
    // A text cut short at its last line reads whole where the pointer rests on it.
    void showWholeWhenCut() {
        setToolTip(fitAt(width(), extraLines_).cut ? kit::plainToolTip(text_) : QString());
    }
    // Font and lines belong together, as the lines were wrapped for that font. `cut` is true only
    // when words were replaced by an ellipsis.
    struct Fit {
        QFont font;
        QStringList lines;
        bool cut = false;
    };
    // Greedy wrapping at spaces; runs of spaces count as one, and blank text gives no lines. With
    // a width of 100, a space of 4 and words of 60, 30 and 40, the first two make 94 and share a
    // line, while the third would make 138 and starts the next.
    static QStringList wrap(const QString& text, const QFont& font, int width) {
        QStringList lines;
        const QFontMetricsF metrics(font);
        QString current;
        for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QString tried = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
            // The first word of a line is taken even if it is too wide, so a long word stays whole
            // on its own line and no empty line is added.
            if (!current.isEmpty() && metrics.horizontalAdvance(tried) > width) {
                lines << current;
                current = word;
            } else {
                current = tried;
            }
        }
        if (!current.isEmpty())
            lines << current;
        return lines;
    }
    // Shrunk first to keep within `maxLines`, then on up to `extra` more lines, then cut.
    Fit fitAt(int width, int extra) const {
        // Before the first layout the width can be zero, and the card's subtraction can even make
        // it negative; the floor keeps wrapping and eliding workable.
        width = std::max(width, 20);
        QFont font = kit::systemFont(size_, weight_);
        QStringList lines = wrap(text_, font, width);
        // Shrinking is a single step to the smallest size, not a search: 20 at a scale of 0.86
        // becomes 17.2. It depends on `maxLines_` alone, so the font shrinks even where extra
        // lines could have held the text at full size.
        if (maxLines_ > 0 && lines.size() > maxLines_ && minScale_ < 1) {
            font = kit::systemFont(size_ * minScale_, weight_);
            lines = wrap(text_, font, width);
        }
        // Must be at least 1 when a limit is set, because the cut below replaces the last kept
        // line. With `maxLines_` at 0 neither test applies and extra lines have no effect.
        const int limit = maxLines_ + extra;
        if (maxLines_ > 0 && lines.size() > limit) {
            QStringList kept = lines.mid(0, limit);
            // The last line shown is rebuilt from all the words that remain, so the ellipsis falls
            // at its right edge and not wherever that line happened to wrap. With a limit of 2 and
            // four lines, lines two to four are joined and elided.
            const QString rest = QStringList(lines.mid(limit - 1)).join(QLatin1Char(' '));
            kept.last() = QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
            lines = kept;
            return {font, lines, true};
        }
        return {font, lines, false};
    }

    QString text_;
    double size_;
    FontWeight weight_;
    QColor color_;
    int maxLines_;
    double minScale_;
    double lineSpacing_;
    int extraLines_ = 0;
};

// Measures that differ between the small cards. The constructor lays the card out with them and
// resizeEvent computes the text width from them, so both have to read the same values.
struct SmallCardLook {
    int padding;
    double titleSize;
    double subtitleOpacity;
    int rowSpacing;
    int textSpacing;
    int maxItems;
    double itemSize;
    int itemSpacing;
    int frameWidth;
};

// The values are positional and must follow the order of the struct's fields. A frame has to hold
// a full row: three items of 52 with gaps of 9 make 174, the frame width in the default case, and
// two of 54 with a gap of 8 make 116, within 118.
SmallCardLook smallCardLook(ClutterManagerCategory category) {
    switch (category.value) {
        case ClutterManagerCategory::Case::largeOldFiles:
            return {22, 21, 0.66, 16, 10, 2, 54, 8, 118};
        case ClutterManagerCategory::Case::downloads:
            return {20, 20, 0.64, 16, 8, 1, 54, 0, 62};
        default:
            return {20, 20, 0.64, 18, 8, 3, 52, 9, 174};
    }
}

// The glyph of an empty list, centred in a frame of `side`.
QLayout* glyphInFrame(ClutterManagerCategory category, int side, QWidget* parent) {
    const CategoryGlyph glyph = categoryGlyph(category);
    auto* frame = new QGridLayout();
    frame->setContentsMargins(0, 0, 0, 0);
    // Spacer and badge share one cell: the spacer keeps it at least `side` wide and high, and the
    // badge is centred over it.
    frame->addItem(new QSpacerItem(side, side, QSizePolicy::Fixed, QSizePolicy::Fixed), 0, 0);
    frame->addWidget(new ClutterGlyphBadge(glyph.symbol, glyph.tintHex, 0.75, parent), 0, 0,
                     Qt::AlignCenter);
    // The layout has no parent yet; the caller must add it to another layout, which then owns it.
    // The badge belongs to `parent`.
    return frame;
}

}  // namespace

// ---- Duplicates preview

ClutterDuplicatesPreviewStack::ClutterDuplicatesPreviewStack(
    const std::vector<ClutterFileItem>& items, platform::Scheduler& scheduler, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("clutterDuplicatesPreview"));
    setAttribute(Qt::WA_TranslucentBackground);
    // The shadow room above and below is part of the widget, because a shadow painted outside
    // would be cut off. The card takes the same amount out of its spacing.
    setFixedHeight(kHeight + 2 * kShadowRoom);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Pictures are stored in the order of the fan, which paintEvent relies on when it pairs them
    // by index.
    for (const FanBadge& badge : duplicatesFan(items.size())) {
        auto* picture = new BadgePicture(items[static_cast<std::size_t>(badge.itemIndex)],
                                         badge.size, scheduler, this);
        connect(picture, &BadgePicture::changed, this, [this] { update(); });
        pictures_.push_back(picture);
    }
    // An empty list has no badges to paint, so a centred glyph takes their place through an
    // ordinary layout.
    if (items.empty()) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addStretch(1);
        layout->addLayout(glyphInFrame(ClutterManagerCategory::duplicates, 80, this));
        layout->addStretch(1);
    }
}

// Loading waits until the stack is shown, so building a card doesn't start it; hideEvent is the
// counterpart.
void ClutterDuplicatesPreviewStack::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    for (BadgePicture* picture : pictures_)
        picture->load();
}

void ClutterDuplicatesPreviewStack::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    for (BadgePicture* picture : pictures_)
        picture->forget();
}

void ClutterDuplicatesPreviewStack::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Computed again from the number of pictures rather than of items. That needs duplicatesFan to
    // return the same arrangement when given the number of badges it produced, with no more badges
    // than asked for, or `pictures_[i]` would not match.
    const std::vector<FanBadge> fan = duplicatesFan(pictures_.size());
    const QPointF centre(width() / 2.0, height() / 2.0);
    // Because of the order of the calls, a badge is first turned about its own middle and then
    // moved to its offset from the widget's centre.
    const auto placement = [&](const FanBadge& badge) {
        QTransform transform;
        transform.translate(centre.x() + badge.dx, centre.y() + badge.dy);
        transform.rotate(badge.rotationDegrees);
        return transform;
    };
    const auto rectOf = [](const FanBadge& badge) {
        // Centred on the origin, so the rotation turns the badge in place: size 60 gives a
        // rectangle from -30 to 30 both ways.
        return QRectF(-badge.size / 2, -badge.size / 2, badge.size, badge.size);
    };
    int lastLayer = 0;
    for (const FanBadge& badge : fan)
        lastLayer = std::max(lastLayer, badge.layer);
    // Each layer paints all of its shadows before its badges. A shadow thus falls on the layers
    // beneath but not on a neighbour in the same layer.
    for (int layer = 0; layer <= lastLayer; ++layer) {
        // The arrangement's shadows fall straight down, whatever a badge's tilt.
        for (std::size_t i = 0; i < fan.size(); ++i) {
            const FanBadge& badge = fan[i];
            // A badge with no shadow opacity is left out here but is still painted by the second
            // loop.
            if (badge.layer != layer || badge.shadowOpacity <= 0)
                continue;
            // The outline is mapped into widget coordinates instead of turning the painter, which
            // would turn the shadow's offset along with it.
            const QPainterPath caster =
                placement(badge).map(badgeShadowCaster(rectOf(badge), *pictures_[i], false));
            kit::paintShadow(painter, caster,
                             QColor(0, 0, 0, static_cast<int>(255 * badge.shadowOpacity)),
                             badge.shadowRadius, QPointF(0, badge.shadowOffsetY));
        }
        for (std::size_t i = 0; i < fan.size(); ++i) {
            const FanBadge& badge = fan[i];
            if (badge.layer != layer)
                continue;
            painter.save();
            // Combined with the painter's present transform, not put in its place, so any
            // transform already there still counts.
            painter.setTransform(placement(badge), true);
            paintFileBadge(painter, rectOf(badge), *pictures_[i], false, true);
            painter.restore();
        }
    }
}

// ---- File preview stack

ClutterFilePreviewStack::ClutterFilePreviewStack(const std::vector<ClutterFileItem>& items,
                                                 ClutterManagerCategory category, int maxItems,
                                                 double itemSize, int spacing, int frameWidth,
                                                 platform::Scheduler& scheduler, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("clutterFilePreviewStack"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* stack = new QHBoxLayout(this);
    stack->setSpacing(spacing);
    stack->setContentsMargins(0, 0, 0, 0);
    if (items.empty()) {
        // Pushes the glyph to the trailing end of the frame: for 118 and an item size of 54 the
        // space before it is 64.
        stack->addSpacing(frameWidth - static_cast<int>(itemSize));
        stack->addLayout(glyphInFrame(category, static_cast<int>(itemSize), this));
    } else {
        // The list isn't empty here, so with `maxItems` of at least 1 the `shown - 1` below can't
        // wrap round as an unsigned number.
        const std::size_t shown =
            std::min<std::size_t>(items.size(), static_cast<std::size_t>(maxItems));
        const int used = static_cast<int>(shown * itemSize + (shown - 1) * spacing);
        // Fewer items than the frame holds are pushed to the trailing side. One item of 54 in 118
        // with a spacing of 8 leaves 56 in front; two use 116, the difference turns negative and
        // is taken as 0.
        stack->addSpacing(std::max(0, frameWidth - used - spacing));
        for (std::size_t i = 0; i < shown; ++i)
            stack->addWidget(new ClutterFileIconBadge(items[i], itemSize, true, scheduler, this), 0,
                             Qt::AlignTop);
    }
}

// ---- Cards

ClutterReviewCard::ClutterReviewCard(const ClutterReviewCardSummary& summary,
                                     const ClutterReport& report, platform::Scheduler& scheduler,
                                     QWidget* parent)
    : ClutterGlassCard(parent), category_(summary.category) {
    // The name ends in the category's number, which tells the cards apart when looking them up by
    // object name.
    setObjectName(QStringLiteral("clutterCard_") +
                  QString::number(static_cast<int>(summary.category.value)));
    const std::vector<ClutterFileItem>& items = report.items(summary.category);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(0);
    // The duplicates card is a plain column of title, subtitle, stretch, preview and button; the
    // other categories share the grid below.
    if (summary.category == ClutterManagerCategory::duplicates) {
        column->setContentsMargins(24, 24, 24, 24);
        // A scale of 1 means that this title is never shrunk, only cut after two lines.
        auto* title = new CardText(summary.title, 22, FontWeight::bold, 1, 2, 1, 0, this);
        title->setObjectName(QStringLiteral("cardTitle"));
        column->addWidget(title);
        column->addSpacing(12);
        // The limit of 0 lets the subtitle wrap as far as it needs, which is why resizeEvent has
        // nothing to do for this card.
        auto* subtitle =
            new CardText(summary.subtitle, 16, FontWeight::medium, 0.68, 0, 1, 4, this);
        subtitle->setObjectName(QStringLiteral("cardSubtitle"));
        title_ = title;
        subtitle_ = subtitle;
        column->addWidget(subtitle);
        column->addStretch(1);
        // The stack brings its own shadow room, so taking it off here keeps the visible distance
        // at 24, and likewise below.
        column->addSpacing(24 - ClutterDuplicatesPreviewStack::kShadowRoom);
        column->addWidget(new ClutterDuplicatesPreviewStack(items, scheduler, this));
        column->addSpacing(24 - ClutterDuplicatesPreviewStack::kShadowRoom);
    } else {
        const SmallCardLook look = smallCardLook(summary.category);
        column->setContentsMargins(look.padding, look.padding, look.padding, look.padding);
        // The texts take the card's whole height on the leading side: the previews sit at
        // the top of the trailing side and Check at its foot, so a subtitle runs on beside
        // Check rather than stop above it.
        auto* grid = new QGridLayout();
        grid->setContentsMargins(0, 0, 0, 0);
        // resizeEvent subtracts this same maximum when it works out the text width; the two must
        // stay equal.
        grid->setHorizontalSpacing(std::max(12, look.rowSpacing));
        grid->setVerticalSpacing(0);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(look.textSpacing);
        auto* title =
            new CardText(summary.title, look.titleSize, FontWeight::bold, 1, 2, 0.86, 0, this);
        title->setObjectName(QStringLiteral("cardTitle"));
        auto* subtitle =
            new CardText(summary.subtitle, 14, FontWeight::medium, look.subtitleOpacity, 2, 1,
                         summary.category == ClutterManagerCategory::largeOldFiles ? 3 : 0, this);
        subtitle->setObjectName(QStringLiteral("cardSubtitle"));
        title_ = title;
        subtitle_ = subtitle;
        texts->addWidget(title);
        texts->addWidget(subtitle);
        texts->addStretch(1);
        // Spans both rows, while the previews take the first row and Check the second.
        grid->addLayout(texts, 0, 0, 2, 1);
        grid->setColumnStretch(0, 1);
        // The first row takes the spare height, which pushes Check to the bottom; the column
        // stretch gives the spare width to the texts.
        grid->setRowStretch(0, 1);
        grid->addWidget(
            new ClutterFilePreviewStack(items, summary.category, look.maxItems, look.itemSize,
                                        look.itemSpacing, look.frameWidth, scheduler, this),
            0, 1, Qt::AlignTop | Qt::AlignRight);
        check_ = new ClutterSecondaryButton(kit::qtText(L("common.check", "Check")), this);
        grid->addWidget(check_, 1, 1, Qt::AlignBottom | Qt::AlignRight);
        column->addLayout(grid, 1);
    }
    // Only the duplicates branch gets here without a button; there it goes in a row of its own, at
    // the trailing end.
    if (check_ == nullptr) {
        auto* bottom = new QHBoxLayout();
        bottom->addStretch(1);
        check_ = new ClutterSecondaryButton(kit::qtText(L("common.check", "Check")), this);
        bottom->addWidget(check_);
        column->addLayout(bottom);
    }
    check_->setObjectName(QStringLiteral("clutterCheck"));
    check_->setEnabled(summary.checkEnabled);
    // The click is passed on as the card's own signal, so the card needs no view model.
    connect(check_, &QAbstractButton::clicked, this, &ClutterReviewCard::checkClicked);
}

void ClutterReviewCard::resizeEvent(QResizeEvent* event) {
    ClutterGlassCard::resizeEvent(event);
    if (category_ == ClutterManagerCategory::duplicates)
        return;  // its subtitle has room enough to wrap
    // The constructor put CardText objects in both fields in either branch, and these static casts
    // depend on it.
    auto* title = static_cast<CardText*>(title_);
    auto* subtitle = static_cast<CardText*>(subtitle_);
    const SmallCardLook look = smallCardLook(category_);
    // The texts' side of the card, from padding to padding: Check stands beside it.
    const double room = height() - 2 * look.padding;
    // Repeats the grid's arithmetic, since the new layout may not be in place yet. For a downloads
    // card 300 wide with a Check button of 70: 300 - 40 - 16 - 70 = 174, as the button is wider
    // than the preview frame of 62.
    const int textWidth = width() - 2 * look.padding - std::max(12, look.rowSpacing) -
                          std::max(look.frameWidth, check_->sizeHint().width());
    // The callback returns the height both texts and the gap between them would take for a given
    // pair of extra lines. It only measures, so pairs can be tried freely before the chosen one is
    // applied.
    const CardTextExtraLines extra =
        smallCardExtraLines(room, [&](int titleExtra, int subtitleExtra) {
            return title->heightFor(textWidth, titleExtra) + look.textSpacing +
                   subtitle->heightFor(textWidth, subtitleExtra);
        });
    title->setExtraLines(extra.title);
    subtitle->setExtraLines(extra.subtitle);
}

QStringList ClutterReviewCard::titleLines() const {
    return static_cast<const CardText*>(title_)->shownLines();
}

QStringList ClutterReviewCard::subtitleLines() const {
    return static_cast<const CardText*>(subtitle_)->shownLines();
}

// Collects from both kinds of preview. A card builds only one of them, so one of the two loops
// finds nothing.
std::vector<BadgePicture*> ClutterReviewCard::badges() const {
    std::vector<BadgePicture*> pictures;
    for (auto* preview : findChildren<ClutterDuplicatesPreviewStack*>())
        pictures.insert(pictures.end(), preview->pictures().begin(), preview->pictures().end());
    for (auto* badge : findChildren<ClutterFileIconBadge*>())
        pictures.push_back(&badge->picture());
    return pictures;
}

// ---- The screen

ClutterReviewView::ClutterReviewView(std::shared_ptr<ClutterViewModel> viewModel,
                                     platform::Scheduler& scheduler, ClutterReviewBanner banner,
                                     QWidget* parent)
    : QWidget(parent),
      viewModel_(std::move(viewModel)),
      scheduler_(scheduler),
      restart_(new RestartButton(this)),
      banner_(new shell::ui::FullDiskAccessBanner(
          banner.permissions != nullptr ? *banner.permissions : PermissionManager::shared(),
          banner.forced.value_or(shell::isFullDiskAccessBannerForced()), this)),
      headline_(new Headline(this)),
      viewAll_(new ViewAllButton(this)),
      gridArea_(new QWidget(this)) {
    setObjectName(QStringLiteral("clutterReview"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* top = new QHBoxLayout();
    top->setContentsMargins(46, 0, 0, 0);
    top->addWidget(restart_);
    top->addStretch(1);
    auto* topBar = new QWidget(this);
    topBar->setFixedHeight(34);
    topBar->setLayout(top);
    layout->addWidget(topBar);
    // Between the top bar and the headline; hidden, it takes no room, its 8 below included.
    banner_->setMaximumWidth(760);
    // Kept as a member because fitBannerRow changes its lower margin whenever the banner appears
    // or goes.
    bannerRow_ = new QHBoxLayout();
    bannerRow_->setContentsMargins(46, 0, 46, 8);
    bannerRow_->addWidget(banner_, 0, Qt::AlignHCenter);
    layout->addLayout(bannerRow_);
    // The filter reports layout requests and resizes of the banner; the call after it sets the
    // margin for the state the banner starts in.
    banner_->installEventFilter(this);
    fitBannerRow();
    layout->addSpacing(10);
    layout->addWidget(headline_, 0, Qt::AlignHCenter);
    layout->addSpacing(22);
    layout->addWidget(viewAll_, 0, Qt::AlignHCenter);
    layout->addSpacing(36);
    layout->addWidget(gridArea_, 1);
    gridArea_->setAttribute(Qt::WA_TranslucentBackground);
    // The cards lie in this area without a layout, so its resize event is the cue to place them
    // again.
    gridArea_->installEventFilter(this);

    // Only brings up the confirmation; the restart itself isn't triggered here.
    connect(restart_, &QAbstractButton::clicked, this,
            [this] { viewModel_->setRestartConfirmationPresented(true); });
    connect(viewAll_, &QAbstractButton::clicked, this,
            [this] { viewModel_->openManager(ClutterManagerCategory::largeOldFiles); });
    // Other properties, such as the confirmation set above, don't alter the cards, so they cause
    // no rebuild.
    connection_ = viewModel_->changed.connect([this](ClutterViewModel::Property property) {
        if (property == ClutterViewModel::Property::report ||
            property == ClutterViewModel::Property::all)
            rebuild();
    });
    // The signal only tells of later changes, so the first set of cards is made here.
    rebuild();
}

// Returns null if no card has the category, so callers have to check.
ClutterReviewCard* ClutterReviewView::card(ClutterManagerCategory category) const {
    for (ClutterReviewCard* card : cards_) {
        if (card->category() == category)
            return card;
    }
    return nullptr;
}

void ClutterReviewView::rebuild() {
    // deleteLater keeps the old cards alive until control is back in the event loop, so a rebuild
    // reached from a card's own click doesn't destroy the sender in the middle of its signal.
    for (ClutterReviewCard* card : cards_)
        card->deleteLater();
    // Drops the pointers at once, so that neither card() nor placeCards() can reach a card that is
    // waiting to be deleted.
    cards_.clear();
    const ClutterReport& report = viewModel_->report();
    const ClutterReviewSummary summary = clutterReviewSummary(report);
    static_cast<Headline*>(headline_)->setText(kit::qtText(summary.headline));
    viewAll_->setEnabled(summary.viewAllEnabled);
    // In the order the keyboard visits them: left column, then top right, then the row.
    const std::vector<ClutterReviewCard*> made = {
        new ClutterDuplicatesCard(summary, report, scheduler_, gridArea_),
        new ClutterSimilarImagesCard(summary, report, scheduler_, gridArea_),
        new ClutterLargeOldFilesCard(summary, report, scheduler_, gridArea_),
        new ClutterDownloadsCard(summary, report, scheduler_, gridArea_)};
    for (ClutterReviewCard* widget : made) {
        // Copied out so that the click handler holds the value and not a pointer to the card.
        const ClutterManagerCategory category = widget->category();
        connect(widget, &ClutterReviewCard::checkClicked, this,
                [this, category] { viewModel_->openManager(category); });
        // Children added to a parent that is already visible stay hidden until shown, which
        // matters for each rebuild after the first.
        widget->show();
        cards_.push_back(widget);
    }
    // A rebuild doesn't resize the area, so no event would place the new cards.
    placeCards();
}

void ClutterReviewView::placeCards() {
    // The area can be resized before the first rebuild has filled the list, and the code below
    // indexes four cards.
    if (cards_.size() != 4)
        return;
    // The reader's area is the grid area without its padding of 44 at the sides and 36 below.
    const double width = gridArea_->width() - 88;
    const double height = gridArea_->height() - 36;
    const ReviewGrid grid = reviewGrid(width, height);
    // Centres the grid in the padded width: an area of 1088 leaves 1000, and a grid of 900 then
    // starts at 44 + 50 = 94.
    const double left = 44 + (width - grid.gridWidth) / 2;
    const auto place = [](QWidget* widget, double x, double y, double w, double h) {
        widget->setGeometry(QRectF(x, y, w, h).toRect());
    };
    const double s = kReviewGridSpacing;
    // Index 0 is duplicates, filling the left column; 1 is similar images, at the top right; 2 and
    // 3 are large old files and downloads, side by side beneath it. This has to match the order in
    // rebuild().
    place(cards_[0], left, 0, grid.leftWidth, grid.gridHeight);
    const double right = left + grid.leftWidth + s;
    place(cards_[1], right, 0, grid.rightWidth, grid.similarHeight);
    // The two lower cards split the right column with one gap between them: a width of 420 and a
    // spacing of 20 give 200 each.
    const double half = (grid.rightWidth - s) / 2;
    place(cards_[2], right, grid.similarHeight + s, half, grid.bottomHeight);
    place(cards_[3], right + half + s, grid.similarHeight + s, half, grid.bottomHeight);
}

void ClutterReviewView::fitBannerRow() {
    const int below = banner_->isStripShown() ? 8 : 0;
    // Writes the margins only on a real change, because setting them invalidates the layout, which
    // could resize the banner and lead back here.
    if (bannerRow_->contentsMargins().bottom() != below)
        bannerRow_->setContentsMargins(46, 0, 46, below);
}

bool ClutterReviewView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == banner_ &&
        (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize))
        fitBannerRow();
    if (watched == gridArea_ && event->type() == QEvent::Resize)
        placeCards();
    // The filter only watches: events go on to the base class and aren't consumed, so the banner
    // and the area still handle them.
    return QWidget::eventFilter(watched, event);
}

}  // namespace brivane::clutter_ui
