/*
 * Shows the tasks of one chosen category as a searchable, sortable list and lets the user tick,
 * act on and run them. A change of category, search text or sort order is stored in the view, then
 * showRows hands all three to the view model, which supplies the rows. refresh then rewrites the
 * titles, banners, counts and buttons from the model, and the model's change signal leads to the
 * same method. The delegate paints the rows and reports where one was hit, and rowActivated turns
 * that into a call on the model. When the options carry an onClose callback, leaving goes through
 * it and no longer through the model's own close.
 */
#include "performance/ui/performance_detail_manager_view.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/core/manager_style.h"
#include "app/core/theme_color.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/manager_menu_button.h"
#include "app/kit/manager_search_field.h"
#include "app/kit/painting.h"
#include "app/kit/paragraph_label.h"
#include "app/kit/popover.h"
#include "app/kit/row_item_model.h"
#include "app/kit/scroll_bars.h"
#include "app/kit/symbols.h"
#include "app/shell/animation_transaction.h"
#include "performance/ui/performance_detail_row_delegate.h"
#include "performance/ui/performance_modal_presenter.h"
#include "performance/ui/performance_widgets.h"
#include "performance/viewmodel/performance_optimization_view_model.h"
#include "performance/viewmodel/performance_screen_values.h"
#include "performance/viewmodel/performance_texts.h"
#include "platform/text/localization.h"

namespace brivane::performance::ui {

using kit::hexColor;
using kit::qtText;
using kit::white;
using platform::L;
using platform::Lf;
using platform::Lpf;
using Category = PerformanceDetailCategory;
using Direction = PerformanceSortDirection;

// The disabled-items button and the action button differ in these two figures, which add up to 19
// here and 16 below. Both the size hint and the painting read them, so a change here moves both
// together.
PerformanceCapsuleLabel disabledItemsCapsuleLabel() {
    return {12, 7};
}

PerformanceCapsuleLabel actionCapsuleLabel() {
    return {11, 5};
}

// The width is 11 of padding, the symbol, the gap, the text and 11 again. With the disabled-items
// label and a text 100 wide that is 11 + 12 + 7 + 100 + 11 = 141. CapsuleButton paints its symbol
// at the same 11, so the padding has to change in both places.
double capsuleButtonWidth(const PerformanceCapsuleLabel& label, double textWidth) {
    return 11 + label.symbolSize + label.spacing + textWidth + 11;
}

namespace {

// The order here is the order of the pane's buttons. setSelectedCategory pairs a button with its
// category by index, so both must be walked in this same order.
constexpr Category kCategories[] = {Category::maintenance, Category::loginItems,
                                    Category::backgroundItems};

// A capsule button of a symbol and a text: "Disabled Items" and the amber action look.
class CapsuleButton final : public PerformanceButtonBase {
  public:
    // The buttons below fill this by position in a braced list, so a field that is moved or
    // inserted shifts the values after it. padY counts once above and once below the text.
    struct Look {
        std::string symbol;
        QColor foreground;
        QColor fill;
        QColor outline;
        double padY;
        double textSize;
        FontWeight textWeight;
        PerformanceCapsuleLabel label;
    };
    CapsuleButton(Look look, const QString& text, QWidget* parent)
        : PerformanceButtonBase(parent), look_(std::move(look)) {
        setText(text);
        setFont(kit::systemFont(look_.textSize, look_.textWeight));
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // Both sides are rounded up, so a fractional text width never loses its last pixel. The Fixed
    // size policy makes this hint the button's actual size in a layout, which is why a new text
    // also means a new width.
    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        return QSize(static_cast<int>(std::ceil(
                         capsuleButtonWidth(look_.label, metrics.horizontalAdvance(text())))),
                     static_cast<int>(std::ceil(metrics.height() + 2 * look_.padY)));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in from each edge, so that a one-pixel line centred on this box falls
        // wholly inside the widget instead of being cut in half by its border.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor fill = look_.fill;
        // A pressed button is shown by a stronger fill of the same colour: an alpha of 0.08
        // becomes 0.128 and 0.22 becomes 0.352. The cap at 1 keeps an already dense fill within
        // the range setAlphaF accepts.
        if (isDown())
            fill.setAlphaF(std::min(1.0, fill.alphaF() * 1.6));
        p.fillPath(kit::continuousRoundedRect(box, box.height() / 2), fill);
        kit::strokeContinuousOutline(p, box, box.height() / 2, look_.outline);
        const double side = look_.label.symbolSize;
        // The symbol starts at the leading padding that capsuleButtonWidth counts and is centred
        // by height. The text then follows at its right edge plus the label's spacing.
        const QRectF symbol(11, (height() - side) / 2.0, side, side);
        kit::paintSymbol(p, look_.symbol, symbol, side, look_.foreground);
        p.setFont(font());
        p.setPen(look_.foreground);
        p.drawText(QRectF(symbol.right() + look_.label.spacing, 0, width(), height()),
                   Qt::AlignVCenter | Qt::AlignLeft, text());
    }

  private:
    Look look_;
};

// A category of the pane: its title on a rounded rectangle that lights up when chosen. The
// pane is too narrow for the longer titles on one line, so a title wraps onto more
// (measured in the chosen weight, so choosing a category moves nothing).
class PaneButton final : public PerformanceButtonBase {
  public:
    PaneButton(const QString& text, QWidget* parent) : PerformanceButtonBase(parent) {
        setText(text);
        setCheckable(true);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        // The height depends on how many lines the title needs, so the policy and
        // hasHeightForWidth both tell the layout to ask heightForWidth for the width it really
        // gives.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // The one source of line breaks for the height, the painting and titleLines, so the three
    // cannot disagree. At the pane's inner width of 192 the text has 192 - 32 = 160 to wrap in,
    // and the result is capped at three lines.
    QStringList lines(int width) const {
        return cappedLines(text(), kit::systemFont(15, FontWeight::bold), width - 2 * kPadX,
                           kMaxLines);
    }
    bool hasHeightForWidth() const override { return true; }
    // At least one line is counted, so an empty title still gives a button of normal height. A
    // title on two lines is twice the bold line height plus 20.
    int heightForWidth(int width) const override {
        const int count = std::max<int>(1, static_cast<int>(lines(width).size()));
        return count * QFontMetrics(kit::systemFont(15, FontWeight::bold)).height() + 2 * kPadY;
    }
    QSize sizeHint() const override { return {kWidth, heightForWidth(kWidth)}; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        if (isChecked())
            p.fillPath(kit::continuousRoundedRect(box, 10), white(0.12));
        p.setFont(kit::systemFont(15, isChecked() ? FontWeight::bold : FontWeight::medium));
        p.setPen(isChecked() ? QColor(Qt::white) : white(0.7));
        // The bold line height is used even while the text is drawn in medium weight, because
        // heightForWidth counted with it. The block of lines is then centred, so any height beyond
        // the need is split evenly above and below.
        const int lineHeight = QFontMetrics(kit::systemFont(15, FontWeight::bold)).height();
        const QStringList shown = lines(width());
        double y = (height() - lineHeight * static_cast<double>(shown.size())) / 2;
        for (const QString& line : shown) {
            p.drawText(QRectF(kPadX, y, width() - 2 * kPadX, lineHeight),
                       Qt::AlignVCenter | Qt::AlignLeft, line);
            y += lineHeight;
        }
    }

  private:
    static constexpr int kPadX = 16;
    static constexpr int kPadY = 10;
    static constexpr int kMaxLines = 3;
    // The pane's 220 less its padding of 14 on each side.
    static constexpr int kWidth = 220 - 2 * 14;
};

// A banner's rounded panel.
class BannerFrame final : public QWidget {
  public:
    BannerFrame(QColor fill, QColor outline, QWidget* parent)
        : QWidget(parent), fill_(fill), outline_(outline) {
        setAttribute(Qt::WA_TranslucentBackground);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.fillPath(kit::continuousRoundedRect(box, 10), fill_);
        kit::strokeContinuousOutline(p, box, 10, outline_);
    }

  private:
    QColor fill_;
    QColor outline_;
};

// The login items' composition: how many go directly, how many need System Settings.
class CompositionBanner final : public QWidget {
  public:
    explicit CompositionBanner(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("compositionBanner"));
        setAttribute(Qt::WA_TranslucentBackground);
        // One line of text with 10 above and 10 below. The height never depends on the counts, so
        // new counts call for a repaint but not for a new layout.
        setFixedHeight(QFontMetrics(font12()).height() + 20);
    }
    // The texts are painted and not held in labels, so a repaint is all that new counts need. With
    // both counts at zero there would be only an empty panel, and refresh hides the banner in that
    // case.
    void set(const PerformanceLoginItemComposition& counts) {
        counts_ = counts;
        update();
    }
    // The segments as they read, joined as drawn.
    QString text() const {
        const QString direct = directText();
        const QString manual = manualText();
        return direct + (!direct.isEmpty() && !manual.isEmpty() ? QStringLiteral(" · ") : "") +
               manual;
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFontMetricsF metrics(font12());
        const QString direct = directText();
        const QString manual = manualText();
        double x = 14;
        // The 20 in front of each text is the 14-wide symbol box and a gap of 6, the same step
        // that draw takes below. A segment without text takes no room at all.
        const double directWidth = direct.isEmpty() ? 0 : 20 + metrics.horizontalAdvance(direct);
        const double manualWidth = manual.isEmpty() ? 0 : 20 + metrics.horizontalAdvance(manual);
        const double separator =
            !direct.isEmpty() && !manual.isEmpty() ? 14 + metrics.horizontalAdvance("·") + 14 : 0;
        // The 28 is the padding of 14 at both ends. With texts of 150 and 170 and a dot 4 wide,
        // the sum is 28 + 170 + 190 + 32 = 420.
        const double total = 28 + directWidth + manualWidth + separator;
        // The panel hugs its content and does not stretch over the row. It stops at the widget's
        // width less the half pixel kept free on each side for the outline.
        const QRectF box(0.5, 0.5, std::min<double>(width() - 1, total), height() - 1);
        p.fillPath(kit::continuousRoundedRect(box, 10), white(0.06));
        kit::strokeContinuousOutline(p, box, 10, white(0.1));
        p.setFont(font12());
        // Paints one segment at x and leaves x at the end of its text, so the calls must run from
        // left to right. Changes to these steps must be matched in the widths summed above, or the
        // panel no longer fits its content.
        const auto draw = [&](std::string_view symbol, QColor tint, const QString& s) {
            kit::paintSymbol(p, symbol, QRectF(x, (height() - 14) / 2.0, 14, 14), 12, tint);
            x += 20;
            p.setPen(white(0.78));
            // The two extra pixels keep rounding from cutting the last letter. They are not added
            // to x, which moves on by the measured advance alone.
            p.drawText(QRectF(x, 0, metrics.horizontalAdvance(s) + 2, height()),
                       Qt::AlignVCenter | Qt::AlignLeft, s);
            x += metrics.horizontalAdvance(s);
        };
        if (!direct.isEmpty())
            draw("checkmark.circle.fill", hexColor("B7FF8A"), direct);
        // The separator has a width only when both segments have text, so a single segment is
        // never preceded or followed by a dot.
        if (separator > 0) {
            x += 14;
            p.setPen(white(0.32));
            p.drawText(QRectF(x, 0, 20, height()), Qt::AlignVCenter | Qt::AlignLeft, "·");
            x += metrics.horizontalAdvance("·") + 14;
        }
        if (!manual.isEmpty())
            draw("gear", hexColor("FFB85C"), manual);
    }

  private:
    static QFont font12() { return kit::systemFont(12, FontWeight::semibold); }
    QString directText() const {
        // A count below one gives an empty text, and that emptiness is what the painting and
        // text() test to drop the segment and its separator. The count is passed once to choose
        // singular or plural and once, as long long, to match %lld in the format.
        if (counts_.removable < 1)
            return {};
        return qtText(Lpf("performance.login_items.composition.removable_count", counts_.removable,
                          "%lld item can be removed directly", "%lld items can be removed directly",
                          static_cast<long long>(counts_.removable)));
    }
    QString manualText() const {
        if (counts_.manual < 1)
            return {};
        return qtText(Lpf("performance.login_items.composition.manual_count", counts_.manual,
                          "%lld item requires System Settings",
                          "%lld items require System Settings",
                          static_cast<long long>(counts_.manual)));
    }

    PerformanceLoginItemComposition counts_;
};

// The content row's backdrop: the ultra-thin material, faintly.
class ContentBackdrop final : public QWidget {
  public:
    explicit ContentBackdrop(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TranslucentBackground);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QPainterPath area;
        area.addRect(QRectF(rect()));
        kit::paintMaterial(p, area, Material::ultraThin, 0.3);
    }
};

// A one-pixel line made from a plain widget filled with its palette's window colour. Only the
// thickness is fixed; the layout it is added to stretches it along the other direction.
QWidget* divider(QWidget* parent, double opacity, bool vertical) {
    auto* line = new QWidget(parent);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, white(opacity));
    line->setPalette(palette);
    if (vertical)
        line->setFixedWidth(1);
    else
        line->setFixedHeight(1);
    return line;
}

kit::ManagerMenuLabelSpec menuSpec(const QString& title, QColor titleColor) {
    kit::ManagerMenuLabelSpec spec;
    spec.title = title;
    spec.titleColor = titleColor;
    // The value's brightness is chosen by the title's: the sort menu passes 0.72 and gets 0.94,
    // the select menu passes 0.95 and gets 0.95. The value's text is not set here; the sort menu
    // sets it in the spec and the select menu receives it from refresh.
    spec.valueColor = white(titleColor == white(0.72) ? 0.94 : 0.95);
    spec.fontSize = 13;
    spec.cornerRadius = 9;
    spec.idleOpacity = 0;
    spec.hoverOpacity = 0.12;
    spec.horizontalPadding = 10;
    spec.verticalPadding = 6;
    return spec;
}

}  // namespace

// The category pane.

PerformanceManagerCategoryPane::PerformanceManagerCategoryPane(
    std::function<void(PerformanceDetailCategory)> onSelect, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("categoryPane"));
    setFixedWidth(220);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 0);
    column->setSpacing(6);
    for (Category category : kCategories) {
        auto* button = new PaneButton(qtText(title(category)), this);
        // Each button keeps its own copy of the callback together with its category. The pane does
        // not store a current category itself; it is told through setSelectedCategory.
        connect(button, &QAbstractButton::clicked, this,
                [onSelect, category] { onSelect(category); });
        column->addWidget(button);
        buttons_.push_back(button);
    }
    column->addStretch();
}

// Breaks the title at the button's present width, so the answer matches what is painted and can
// change after a layout. The cast holds because the constructor puts only PaneButton objects into
// buttons_.
QStringList PerformanceManagerCategoryPane::titleLines(std::size_t index) const {
    const auto* button = static_cast<const PaneButton*>(buttons_.at(index));
    return button->lines(button->width());
}

// Every button is set on each call, so the formerly chosen one is cleared in the same pass and
// repeating the call does no harm.
void PerformanceManagerCategoryPane::setSelectedCategory(PerformanceDetailCategory category) {
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        buttons_[i]->setChecked(kCategories[i] == category);
}

// The empty state.

PerformanceEmptyDetailView::PerformanceEmptyDetailView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("emptyDetail"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 76, 24, 0);
    column->setSpacing(14);
    auto* icon = new PerformanceSymbolView(44, 38, this);
    icon->set("checkmark.circle.fill", hexColor("FFB85C", 0.86));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addWidget(
        makeText(L("performance.empty_detail.title", "No items need attention right now"), 16,
                 FontWeight::bold, white(0.88), this),
        0, Qt::AlignHCenter);
    description_ =
        new kit::ParagraphLabel({}, kit::systemFont(13, FontWeight::medium), white(0.56), 3, this);
    description_->setAlignment(Qt::AlignHCenter);
    description_->setMaximumWidth(460);
    // The text takes the room first, up to its maximum of 460, and the stretches on both sides
    // share what is left. That keeps the block in the middle of a wide page and lets it fill a
    // narrow one.
    auto* centred = new QHBoxLayout;
    centred->addStretch();
    centred->addWidget(description_, 1);
    centred->addStretch();
    column->addLayout(centred);
    column->addStretch();
}

// Only the description depends on the category; the symbol and the title stay as built. refresh
// calls this even while the view is hidden, so it is up to date when the last row goes.
void PerformanceEmptyDetailView::setCategory(PerformanceDetailCategory category) {
    description_->setText(qtText(categoryDescription(category)));
}

// The help bubble.

PerformanceTaskHelpBubble::PerformanceTaskHelpBubble(const QString& text, QWidget* parent)
    : QWidget(parent) {
    setFixedWidth(420);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 18, 22, 18);
    auto* label =
        new kit::ParagraphLabel(text, kit::systemFont(15, FontWeight::bold), Qt::white, 3, this);
    label->setObjectName(QStringLiteral("helpBubbleText"));
    column->addWidget(label);
}

PerformanceDetailManagerView::PerformanceDetailManagerView(
    std::shared_ptr<PerformanceOptimizationViewModel> model,
    PerformanceDetailManagerOptions options, QWidget* parent)
    : QWidget(parent),
      model_(std::move(model)),
      options_(std::move(options)),
      direction_(Direction::ascending) {
    setObjectName(QStringLiteral("performanceDetailManager"));
    setAttribute(Qt::WA_TranslucentBackground);
    const auto call = [this](auto action) { return whileAlive(model_, action); };
    const ManagerStyle style(colorFromHex("FFB85C"));

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    // Top bar.
    auto* topBar = new QWidget(this);
    topBar->setFixedHeight(50);
    auto* top = new QHBoxLayout(topBar);
    top->setContentsMargins(24, 0, 24, 0);
    auto* back = new PerformancePlainButton("chevron.left", qtText(L("common.back", "Back")), 14,
                                            white(0.78), 6, topBar);
    back->setObjectName(QStringLiteral("backButton"));
    back->setContentsMargins(10, 8, 10, 8);
    connect(back, &QAbstractButton::clicked, this, [this] { close(); });
    top->addWidget(back);
    top->addStretch();
    search_ = new kit::ManagerSearchField(style, {}, topBar);
    connect(search_, &kit::ManagerSearchField::textEdited, this,
            [this](const QString& text) { setSearchText(text.toStdString()); });
    top->addWidget(search_);
    top->addSpacing(10);
    auto* sortItems = new QMenu(this);
    auto sortSpec = menuSpec(qtText(L("common.sort_colon", "Sort:")), white(0.72));
    sortSpec.value = qtText(L("common.name", "Name"));
    sortMenu_ = new kit::ManagerMenuButton(sortSpec, sortItems, topBar);
    sortMenu_->setObjectName(QStringLiteral("sortMenu"));
    // The menu is rebuilt each time it opens, so the tick follows the direction_ of that moment
    // and needs no upkeep elsewhere. Name is the only sort key offered, so its entry is ticked and
    // leads to no action.
    connect(sortItems, &QMenu::aboutToShow, this, [this, sortItems] {
        sortItems->clear();
        sortItems->addAction(QStringLiteral("✓ ") + qtText(L("common.name", "Name")));
        sortItems->addSeparator();
        for (Direction direction : {Direction::ascending, Direction::descending}) {
            const QString word = direction == Direction::ascending ? QStringLiteral("ascending")
                                                                   : QStringLiteral("descending");
            auto* action = sortItems->addAction(
                (direction == direction_ ? QStringLiteral("✓ ") : QString()) + word);
            connect(action, &QAction::triggered, this,
                    [this, direction] { setSortDirection(direction); });
        }
    });
    top->addWidget(sortMenu_);
    page->addWidget(topBar);

    // Content row, on its faint material.
    auto* contentRow = new ContentBackdrop(this);
    contentRow->setObjectName(QStringLiteral("detailContentRow"));
    auto* content = new QHBoxLayout(contentRow);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    pane_ = new PerformanceManagerCategoryPane(
        [this](Category category) {
            // A category picked in the pane changes inside an animation. reset, the search and the
            // sort order call their methods directly and change the page at once.
            shell::withAnimation(PerformanceMotion::categorySwitch(),
                                 [this, category] { selectCategory(category); });
        },
        this);
    content->addWidget(pane_);
    auto* paneLine = divider(this, 0.06, true);
    content->addWidget(paneLine);
    // The pane is built even when the options hide it, so refresh can mark its category without a
    // check. Its line goes with it, or a stray divider would stand at the left edge.
    pane_->setVisible(options_.showsCategoryPane);
    paneLine->setVisible(options_.showsCategoryPane);

    auto* main = new QVBoxLayout;
    main->setSpacing(0);
    // The header, its divider, the helper strip and the rows scroll as one page; the rows'
    // list is as tall as its rows and only paints those in sight.
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("detailScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    // The page takes the viewport's width, which gives the wrapping labels their line length. Its
    // height comes from its content, and there the list's fixed height carries the length of the
    // page.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setAttribute(Qt::WA_TranslucentBackground);
    scroll_->viewport()->setAttribute(Qt::WA_TranslucentBackground);
    scroll_->viewport()->setAutoFillBackground(false);
    {
        // Nothing of the page paints a ground of its own: the content row's shows through.
        QPalette clear = scroll_->palette();
        clear.setColor(QPalette::Window, Qt::transparent);
        clear.setColor(QPalette::Base, Qt::transparent);
        scroll_->setPalette(clear);
    }
    // The bar's look only, so the rule reaches no widget of the page.
    kit::useDarkScrollBars(scroll_->verticalScrollBar());
    auto* scrollPage = new QWidget(scroll_);
    scrollPage->setObjectName(QStringLiteral("detailScrollPage"));
    scrollPage->setAttribute(Qt::WA_TranslucentBackground);
    auto* pageColumn = new QVBoxLayout(scrollPage);
    pageColumn->setContentsMargins(0, 0, 0, 0);
    pageColumn->setSpacing(0);
    auto* header = new QWidget(this);
    auto* head = new QVBoxLayout(header);
    head->setContentsMargins(24, 18, 24, 16);
    head->setSpacing(10);
    title_ = makeText("", 18, FontWeight::bold, white(0.95), header);
    title_->setObjectName(QStringLiteral("categoryTitle"));
    head->addWidget(title_);
    description_ = new kit::ParagraphLabel({}, kit::systemFont(13, FontWeight::medium), white(0.62),
                                           4, header);
    head->addWidget(description_);
    disabledItems_ =
        new CapsuleButton({"arrow.uturn.backward.circle", hexColor("FFB85C"), white(0.08),
                           white(0.12), 7, 12, FontWeight::bold, disabledItemsCapsuleLabel()},
                          {}, header);
    disabledItems_->setObjectName(QStringLiteral("disabledItemsButton"));
    connect(disabledItems_, &QAbstractButton::clicked, this,
            call([](auto& m) { m.openDisabledItemsSheet(); }));
    head->addWidget(disabledItems_, 0, Qt::AlignLeft);

    automationBanner_ = new BannerFrame(hexColor("FF8A12", 0.1), hexColor("FFB85C", 0.32), header);
    automationBanner_->setObjectName(QStringLiteral("automationDeniedBanner"));
    {
        auto* row = new QHBoxLayout(automationBanner_);
        row->setContentsMargins(14, 12, 14, 12);
        row->setSpacing(10);
        auto* icon = new PerformanceSymbolView(20, 16, automationBanner_);
        icon->set("exclamationmark.triangle.fill", hexColor("FFB85C"));
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        // Its texts and its button follow the report (loginItemsNotice).
        automationTitle_ = makeText("", 13, FontWeight::bold, white(0.92), automationBanner_);
        texts->addWidget(automationTitle_);
        automationBody_ = new kit::ParagraphLabel(
            QString(), kit::systemFont(11, FontWeight::medium), white(0.66), 2, automationBanner_);
        texts->addWidget(automationBody_);
        row->addLayout(texts, 1);
        row->addSpacing(8);
        auto* open = new CapsuleButton(
            {"gear", hexColor("FFD9AC"), hexColor("FF8A12", 0.22), hexColor("FFB85C", 0.36), 7, 12,
             FontWeight::semibold, actionCapsuleLabel()},
            qtText(L("performance.login_items.automation_denied.open_settings",
                     "Open Permission Settings")),
            automationBanner_);
        open->setObjectName(QStringLiteral("openPermissionSettingsButton"));
        automationSettings_ = open;
        connect(open, &QAbstractButton::clicked, this,
                call([](auto& m) { m.openAutomationSettings(); }));
        row->addWidget(open, 0, Qt::AlignTop);
    }
    head->addWidget(automationBanner_);
    compositionBanner_ = new CompositionBanner(header);
    head->addSpacing(4);
    head->addWidget(compositionBanner_);

    auto* selectRow = new QHBoxLayout;
    selectRow->setSpacing(10);
    auto* selectItems = new QMenu(this);
    // Both entries read category_ when they are picked, not when they are connected, so one menu
    // serves whichever category is on screen.
    connect(selectItems->addAction(qtText(L("common.select_all", "Select All"))),
            &QAction::triggered, this, [this] { model_->setAllTasksSelected(category_, true); });
    connect(selectItems->addAction(qtText(L("common.deselect_all", "Deselect All"))),
            &QAction::triggered, this, [this] { model_->setAllTasksSelected(category_, false); });
    selectMenu_ = new kit::ManagerMenuButton(
        menuSpec(qtText(L("common.select_colon", "Select:")), white(0.95)), selectItems, header);
    selectMenu_->setObjectName(QStringLiteral("selectMenu"));
    selectRow->addWidget(selectMenu_);
    // Onto a second line rather than cut at its end.
    modeNote_ = makeText("", 12, FontWeight::medium, white(0.62), header);
    wrapInRow(modeNote_);
    selectRow->addWidget(modeNote_, 1);
    head->addSpacing(4);
    head->addLayout(selectRow);
    pageColumn->addWidget(header);
    pageColumn->addWidget(divider(this, 0.1, false));

    // The box carries the strip's margins. refresh hides the box and not just the strip, since
    // otherwise the 14 above the strip would stay behind as a gap.
    stripBox_ = new QWidget(this);
    auto* stripRow = new QVBoxLayout(stripBox_);
    stripRow->setContentsMargins(24, 14, 24, 0);
    strip_ = new PerformanceHelperMonitorStrip(call([](auto& m) { m.refreshHelperSnapshot(); }),
                                               call([](auto& m) { m.runHelperDiagnostic(); }),
                                               stripBox_);
    stripRow->addWidget(strip_);
    pageColumn->addWidget(stripBox_);

    list_ = new QListView(this);
    list_->setObjectName(QStringLiteral("detailRows"));
    list_->setFrameShape(QFrame::NoFrame);
    // All rows count as equally tall, so the view need not measure each one. detailListHeight
    // relies on the same rule when it multiplies the row count by one height.
    list_->setUniformItemSizes(true);
    // Ticks belong to the tasks in the model, so Qt's own selection is off. The current index
    // still moves with the keyboard, and both the scrolling and the Space key below depend on it.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The page does the scrolling. The list is always made as tall as its rows, so a bar of its
    // own would have nothing to move.
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    list_->setAttribute(Qt::WA_TranslucentBackground);
    list_->viewport()->setAttribute(Qt::WA_TranslucentBackground);
    list_->viewport()->setAutoFillBackground(false);
    // Mouse moves reach the view without a button held down, which hover effects on painted rows
    // need.
    list_->setMouseTracking(true);
    // These 8 above and 8 below are the 8 + 8 in detailListHeight; the two places must change
    // together.
    list_->setContentsMargins(0, 8, 0, 8);
    kit::useDarkScrollBars(list_);
    items_ = new kit::RowItemModel(model_->detailRows(), this);
    // The model has to be set before the connection to selectionModel() below, because setting one
    // gives the view a new selection model.
    list_->setModel(items_);
    // The delegate asks for a row by number each time instead of holding rows itself, and gets
    // null for a number out of range. The pointer leads into the model's rows, so it is for use at
    // once and not for keeping across a change of rows.
    delegate_ = new PerformanceDetailRowDelegate(
        [this](int row) -> const PerformanceTaskRow* {
            auto& rows = model_->detailRows();
            return row >= 0 && row < rows.size() ? &rows.at(row) : nullptr;
        },
        this);
    list_->setItemDelegate(delegate_);
    list_->installEventFilter(this);
    // The hit travels as an int and is cast back to the delegate's enum in rowActivated, which
    // also receives the hit rectangle as the place for the help bubble.
    connect(delegate_, &PerformanceDetailRowDelegate::activated, this,
            [this](int row, PerformanceDetailRowDelegate::Hit hit, QRect rect) {
                rowActivated(row, static_cast<int>(hit), rect);
            });
    pageColumn->addWidget(list_);
    // The keyboard's row is brought into sight on the page.
    connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // The current index becomes invalid when its row goes away, for example on a
                // reset, and then there is nothing to scroll to.
                if (!current.isValid())
                    return;
                // The cell is given in the list's coordinates, while the scroll area needs those
                // of its page, so its centre is mapped over. The vertical margin of half the cell
                // plus 8 brings the whole row into sight: for a cell 60 high, 38 above and below
                // the centre.
                const QRect cell = list_->visualRect(current);
                const QPoint at = list_->viewport()->mapTo(scroll_->widget(), cell.center());
                scroll_->ensureVisible(at.x(), at.y(), 0, cell.height() / 2 + 8);
            });
    // These two signals share one signature and can stand in one array. The reset and layout
    // signals have others and are connected on their own. All four end in the same resize, so the
    // list never keeps the height of an earlier set of rows.
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(items_, signal, this, [this] { fitListToRows(); });
    connect(items_, &QAbstractItemModel::modelReset, this, [this] { fitListToRows(); });
    connect(items_, &QAbstractItemModel::layoutChanged, this, [this] { fitListToRows(); });

    empty_ = new PerformanceEmptyDetailView(this);
    pageColumn->addWidget(empty_);
    // Takes up the height left over on a short page, so the header and the rows stay at the top
    // instead of spreading out.
    pageColumn->addStretch(1);
    scroll_->setWidget(scrollPage);
    // The scroll area fills the page it is given; the content row's material shows through.
    scrollPage->setAutoFillBackground(false);
    main->addWidget(scroll_, 1);

    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("detailBottomBar"));
    bottom->setAutoFillBackground(true);
    QPalette shade = bottom->palette();
    shade.setColor(QPalette::Window, QColor(0, 0, 0, 46));
    bottom->setPalette(shade);
    auto* bar = new QHBoxLayout(bottom);
    bar->setContentsMargins(28, 12, 28, 12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    summary_ = makeText("", 13, FontWeight::medium, white(0.7), bottom);
    status_ = makeText("", 11, FontWeight::semibold, white(0.48), bottom);
    // A run's status carries its reasons: it wraps in the room beside the button rather
    // than being cut there.
    wrapInRow(status_);
    texts->addWidget(summary_);
    texts->addWidget(status_);
    bar->addLayout(texts, 1);
    bar->addSpacing(16);
    primary_ = new PerformanceStyledButton(PerformanceJunkPrimaryButtonStyle(), {}, bottom);
    primary_->setObjectName(QStringLiteral("primaryButton"));
    // The button ends the view when there is an onClose callback and otherwise asks the model to
    // run the category on screen. Its title and whether it is enabled are settled in refresh from
    // completionTitle, which is a separate option.
    connect(primary_, &QAbstractButton::clicked, this, [this] {
        if (options_.onClose)
            options_.onClose();
        else
            model_->requestExecution(category_);
    });
    bar->addWidget(primary_);
    main->addWidget(bottom);
    content->addLayout(main, 1);
    page->addWidget(contentRow, 1);

    // The view presents the model's modals itself only when it was given onClose. Otherwise
    // modals_ stays null, and the handler below checks for that.
    if (options_.onClose)
        modals_ = std::make_unique<PerformanceModalPresenter>(this, model_);
    // A change of the display path alone is skipped, so it does not cause the whole page to be
    // rewritten. For any other field the page is refreshed first and the modals follow.
    subscription_ = model_->changed.connect([this](PerformanceViewModelField field) {
        if (field == PerformanceViewModelField::currentDisplayPath)
            return;
        refresh();
        if (modals_)
            modals_->sync();
    });
    // This comes last because it runs through showRows and refresh, which use the delegate, the
    // list and nearly every widget made above.
    reset(Category::maintenance);
}

// Defined here, where the presenter's header is included, because a unique_ptr needs the complete
// type to delete what it holds.
PerformanceDetailManagerView::~PerformanceDetailManagerView() = default;

QAbstractButton* PerformanceDetailManagerView::disabledItemsButton() const {
    return disabledItems_;
}

// Puts the view back to its starting state for a category. Unlike selectCategory it also restores
// the ascending order, and it does its work even when the category is already the current one.
void PerformanceDetailManagerView::reset(PerformanceDetailCategory category) {
    searchText_.clear();
    // searchText_ is cleared before the field is, so if the field reports its own change,
    // setSearchText finds equal texts and returns without showing the rows a second time.
    search_->setText({});
    direction_ = Direction::ascending;
    category_ = category;
    if (category_ != Category::maintenance)
        model_->reloadDisabledLaunchItems();
    showRows();
}

// Choosing the current category again changes nothing and keeps the search text. A different one
// clears the search but keeps the sort direction.
void PerformanceDetailManagerView::selectCategory(PerformanceDetailCategory category) {
    if (category == category_)
        return;
    category_ = category;
    searchText_.clear();
    search_->setText({});
    // The "Disabled Items" button comes on screen with the two item categories.
    if (category_ != Category::maintenance)
        model_->reloadDisabledLaunchItems();
    showRows();
}

// Serves both typing in the field and a call from code. The first check stops the loop that could
// arise when this method writes to the field and the field reports back.
void PerformanceDetailManagerView::setSearchText(const std::string& text) {
    if (text == searchText_)
        return;
    searchText_ = text;
    // While the user types, the field already holds this text. Writing it again could move the
    // cursor, so the field is set only when the text came from elsewhere.
    if (search_->text().toStdString() != text)
        search_->setText(qtText(text));
    showRows();
}

void PerformanceDetailManagerView::setSortDirection(PerformanceSortDirection direction) {
    if (direction == direction_)
        return;
    direction_ = direction;
    showRows();
}

// Every change of category, search or order ends here. The delegate learns the category before the
// rows change, and refresh comes after showDetailRows because it reads the counts that belong to
// the new rows.
void PerformanceDetailManagerView::showRows() {
    delegate_->setCategory(category_);
    model_->showDetailRows(category_, searchText_, direction_);
    // Rows that stay in place may still have to look different under the new category, so the
    // visible ones are repainted whether or not the item model reports a change.
    list_->viewport()->update();
    refresh();
}

// Three rows give three row heights plus 16, and no rows or a negative count give 16.
int detailListHeight(int rows) {
    return std::max(0, rows) * PerformanceDetailRowDelegate::kRowHeight + 8 + 8;
}

void PerformanceDetailManagerView::fitListToRows() {
    list_->setFixedHeight(detailListHeight(items_->rowCount()));
}

// Brings all widgets in line with the model and the stored category, and can be called any number
// of times. It only reads the model: a change made from here would raise the change signal and
// lead straight back in.
void PerformanceDetailManagerView::refresh() {
    const auto& model = *model_;
    pane_->setSelectedCategory(category_);
    title_->setText(qtText(title(category_)));
    description_->setText(qtText(categoryDescription(category_)));
    const bool items = category_ != Category::maintenance;
    disabledItems_->setVisible(items);
    disabledItems_->setText(
        qtText(disabledItemsTitle(static_cast<int>(model.disabledLaunchItems().size()),
                                  static_cast<int>(model.disabledLoginItems().size()))));
    // The capsule's width follows its text, and the counts in the title have just been written, so
    // the layout is told to ask for the size again.
    disabledItems_->updateGeometry();
    const bool login = category_ == Category::loginItems;
    const std::optional<LoginItemsNotice> notice = loginItemsNotice(model.report());
    // Without a notice the banner keeps its former texts, which nobody sees because it is hidden
    // below. With one, the button appears only if the notice offers the permission settings.
    if (notice) {
        automationTitle_->setText(qtText(notice->title));
        automationBody_->setText(qtText(notice->body));
        automationSettings_->setVisible(notice->offersPermissionSettings);
    }
    automationBanner_->setVisible(login && notice.has_value());
    const auto& counts = model.detailRowCounts();
    const int shown = counts.shown;
    // The member has a more general type, and the cast holds because the constructor stores a
    // CompositionBanner there. The counts are set before the banner is shown, so it never appears
    // with older ones.
    auto* banner = static_cast<CompositionBanner*>(compositionBanner_);
    banner->set(counts.composition);
    // The banner needs the login items, at least one row in view and at least one count above
    // zero. Three removable and no manual items show a single segment; a search that matches
    // nothing hides the banner.
    banner->setVisible(login && shown > 0 &&
                       (counts.composition.removable > 0 || counts.composition.manual > 0));
    selectMenu_->setValue(qtText(brivane::selectionMenuValue(counts.selectedShown, shown)));
    modeNote_->setText(qtText(executionModeNote(category_, model.report())));

    // The strip is filled only when it is about to be seen and otherwise keeps its last content.
    // stripForced goes into the decision along with the phase of the snapshot.
    const bool strip = showsHelperStrip(model.helperMonitorSnapshot().phase, options_.stripForced);
    if (strip)
        strip_->present(model.helperMonitorSnapshot(), model.isRunningHelperDiagnostic());
    stripBox_->setVisible(strip);

    // The list and the empty state take turns: exactly one of them is visible, depending on
    // whether any row is shown. A search without a match therefore leads to the empty state just
    // as an empty category does.
    list_->setVisible(shown > 0);
    fitListToRows();
    empty_->setVisible(shown == 0);
    empty_->setCategory(category_);

    const int selected = model.selectedTaskCount(category_);
    summary_->setText(qtText(detailSelectionSummary(category_, selected)));
    const auto status = detailStatusLine(model.isExecutingTasks(), model.latestExecutionReport());
    // Without a status the label is hidden as well as emptied, so it takes no line in the bottom
    // bar. statusLine reads this hidden state.
    status_->setVisible(status.has_value());
    status_->setText(qtText(status.value_or("")));
    primary_->setText(
        qtText(primaryButtonTitle(category_, options_.completionTitle, model.isExecutingTasks())));
    primary_->updateGeometry();
    primary_->setEnabled(
        isPrimaryButtonEnabled(options_.completionTitle, selected, model.isExecutingTasks()));
}

QString PerformanceDetailManagerView::selectionSummary() const {
    return summary_->text();
}

QString PerformanceDetailManagerView::statusLine() const {
    // isHidden tells whether the label itself was hidden. isVisible would also be false while the
    // window is not on screen, and the status would then seem to be missing.
    return status_->isHidden() ? QString() : status_->text();
}

// Both a click reported by the delegate and the Space key arrive here. The row number is checked
// first, since the rows may have changed since it was taken.
void PerformanceDetailManagerView::rowActivated(int row, int hit, QRect rect) {
    auto& rows = model_->detailRows();
    if (row < 0 || row >= rows.size())
        return;
    // The row is copied because the calls below can change the model's rows while they run, and a
    // reference into them might then no longer hold.
    const PerformanceTaskRow value = rows.at(row);
    const PerformanceTask& task = *value.task;
    using Hit = PerformanceDetailRowDelegate::Hit;
    switch (static_cast<Hit>(hit)) {
        case Hit::row:
            // A row that cannot be selected ignores the click on its body. The restart, settings
            // and help hits do not look at selectable.
            if (value.selectable)
                model_->toggleTaskSelection(task);
            break;
        case Hit::restart:
            model_->kickstartBackgroundItem(task);
            break;
        case Hit::settings:
            model_->openLoginItemsSettings();
            break;
        case Hit::help:
            openHelp(task.kind(), rect);
            break;
        case Hit::none:
            break;
    }
}

void PerformanceDetailManagerView::openHelp(PerformanceTaskKind kind, QRect rect) {
    // At most one help bubble is open: an earlier one is closed and handed to the event loop for
    // deletion before the next is made.
    if (help_ != nullptr) {
        help_->close();
        help_->deleteLater();
    }
    // The bubble points at the help button, which the delegate draws: a stand-in widget
    // in its place anchors the popover.
    auto* anchor = new QWidget(list_->viewport());
    // The rectangle is the one the delegate reported for the hit, so the anchor is a child of the
    // list's viewport and lies over the drawn button.
    anchor->setGeometry(rect);
    // The anchor lies on top of the drawn button, so mouse events pass through it and the list
    // goes on receiving them.
    anchor->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A child added to a widget that is already on screen stays hidden until it is shown.
    anchor->show();
    auto* bubble = new PerformanceTaskHelpBubble(qtText(helpText(kind).value_or("")));
    auto* popover =
        new kit::Popover(anchor, bubble, kit::PopoverEdge::top, QBrush(hexColor("7F8085")), this);
    // Each bubble takes its own anchor away when it closes, so repeated use of help leaves no
    // unseen widgets in the viewport.
    connect(popover, &kit::Popover::closed, anchor, &QObject::deleteLater);
    help_ = popover;
    popover->open();
}

// With onClose set, the callback decides what leaving means and no animation is started here.
// Otherwise the model closes the detail inside the closing animation.
void PerformanceDetailManagerView::close() {
    if (options_.onClose) {
        options_.onClose();
        return;
    }
    shell::withAnimation(PerformanceMotion::closeDetail(), [this] { model_->closeDetail(); });
}

bool PerformanceDetailManagerView::eventFilter(QObject* watched, QEvent* event) {
    // Space on the list's current row ticks it, as a click would.
    if (watched == list_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space && list_->currentIndex().isValid()) {
        // The rectangle stays empty because a hit on the row's body does not use it. Returning
        // true keeps the list from handling the key as well; without a valid current row the event
        // goes on to the list as usual.
        rowActivated(list_->currentIndex().row(),
                     static_cast<int>(PerformanceDetailRowDelegate::Hit::row), {});
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace brivane::performance::ui
