/*
 * Lays out the applications manager: a header with the back button, an optional category rail, the
 * middle and work panes, and an optional completion bar. The options decide once, in the
 * constructor, whether the rail and bar exist, while the two panes are rebuilt when the category
 * changes. A rail click only asks the view model to open a category; the panes here change through
 * setCategory(). Changes signalled by the view model refresh the rail's highlight and the totals
 * in the bar, and both the back and completion buttons end in close().
 */
#include "applications/ui/applications_manager_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/core/manager_style.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/manager_top_bar.h"
#include "app/kit/painting.h"
#include "app/kit/paragraph_label.h"
#include "app/kit/scroll_bars.h"
#include "app/shell/animation_transaction.h"
#include "app/shell/ui/shell_widgets.h"
#include "applications/ui/applications_manager_panes.h"
#include "applications/ui/applications_manager_parts.h"
#include "applications/viewmodel/applications_screen_values.h"
#include "applications/viewmodel/applications_view_model.h"
#include "scan/byte_count_format.h"

namespace brivane::apps_ui {

using kit::qtText;
using kit::white;
using Category = ApplicationsManagerCategory;

namespace {

// The completion button: the title on a capsule of white fading to pink.
class CompletionButton final : public FocusRingButton {
  public:
    CompletionButton(const QString& text, QWidget* parent) : FocusRingButton(parent) {
        setLabel(text);
        setFont(kit::systemFont(14, FontWeight::bold));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setObjectName(QStringLiteral("managerCompletionButton"));
        // With a fixed policy the layout gives the button exactly its sizeHint().
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        // Adds 28 points on each side of the text and 9 above and below, so a text 100 wide and 17
        // high gives a button of 156 by 35.
        return {metrics.horizontalAdvance(label()) + 56, metrics.height() + 18};
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        QLinearGradient fill(box.topLeft(), box.bottomLeft());
        fill.setColorAt(0, white(0.96));
        fill.setColorAt(1, kit::hexColor("FFD6F1"));
        // Set before any drawing, so a pressed button dims both its fill and its title.
        if (isDown())
            p.setOpacity(0.8);
        p.fillPath(kit::continuousRoundedRect(box, box.height() / 2), fill);
        p.setFont(font());
        p.setPen(kit::hexColor("1F1138"));
        p.drawText(box, Qt::AlignCenter, label());
    }
    // Half the height as radius matches the capsule painted above.
    RingShape ringShape() const override { return {QRectF(rect()), height() / 2.0}; }
};

// The category's heading and sidebar, scrolling as one.
QWidget* makeMiddlePane(ApplicationsViewModel& viewModel, Category category, QWidget* parent) {
    QScrollArea* scroll = makeClearScrollArea(parent);
    scroll->setObjectName(QStringLiteral("managerMiddlePane"));
    scroll->setFixedWidth(ApplicationsManagerView::kMiddleWidth);
    // Made without a parent because setWidget() below hands it to the scroll area, which then owns
    // it.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 18, 0, 0);
    column->setSpacing(18);
    auto* title = shell::ui::makeLabel(qtText(brivane::title(category)), 20, FontWeight::bold,
                                       Qt::white, content);
    title->setObjectName(QStringLiteral("managerCategoryTitle"));
    title->setContentsMargins(18, 0, 18, 0);
    column->addWidget(title);
    auto* subtitle =
        new kit::ParagraphLabel(qtText(brivane::subtitle(category)),
                                kit::systemFont(13, FontWeight::medium), white(0.62), 3, content);
    subtitle->setObjectName(QStringLiteral("managerCategorySubtitle"));
    column->addWidget(inset(subtitle, 18, 0, 18, 0, content));
    column->addWidget(makeDivider(0.08, Qt::Horizontal, content));
    // A category without a sidebar gives null, and the pane then ends at the divider.
    if (QWidget* sidebar = makeManagerSidebar(viewModel, category, content))
        column->addWidget(sidebar);
    // Takes up spare height, so the heading and sidebar stay at the top instead of spreading out.
    column->addStretch(1);
    scroll->setWidget(content);
    content->setAutoFillBackground(false);  // setWidget turns it on
    return scroll;
}

}  // namespace

ApplicationsManagerView::ApplicationsManagerView(ApplicationsViewModel& viewModel,
                                                 Category category,
                                                 ApplicationsManagerOptions options,
                                                 QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), category_(category), options_(std::move(options)) {
    setObjectName(QStringLiteral("applicationsManager"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    header->setFixedHeight(kHeaderHeight);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(24, 0, 0, 0);
    back_ = new kit::ManagerBackButton(ManagerStyle(colorFromHex("5BB6FF")), header);
    back_->setObjectName(QStringLiteral("managerBackButton"));
    back_->setFocusPolicy(Qt::StrongFocus);
    connect(back_, &QAbstractButton::clicked, this, [this] { close(); });
    headerRow->addWidget(back_);
    headerRow->addStretch(1);
    layout->addWidget(header);

    panes_ = new QWidget(this);
    panes_->setObjectName(QStringLiteral("managerPanes"));
    panes_->setAttribute(Qt::WA_TranslucentBackground);
    panesLayout_ = new QHBoxLayout(panes_);
    panesLayout_->setContentsMargins(0, 0, 0, 0);
    panesLayout_->setSpacing(0);
    // Without the rail railRows_ stays empty, and the loop in refresh() has nothing to do.
    if (options_.showsCategoryRail) {
        rail_ = new QWidget(panes_);
        rail_->setObjectName(QStringLiteral("managerCategoryRail"));
        rail_->setFixedWidth(kRailWidth);
        auto* column = new QVBoxLayout(rail_);
        column->setContentsMargins(14, 12, 14, 0);
        column->setSpacing(6);
        // refresh() finds the category of a row by its index in this same array, so rows must be
        // added in its order, one for each category.
        for (Category each : kAllManagerCategories) {
            auto* row = new ManagerPillButton(ManagerPillButton::railLook(), rail_);
            row->setObjectName(QStringLiteral("managerRail_%1").arg(static_cast<int>(each)));
            connect(row, &QAbstractButton::clicked, this,
                    [this, each] { viewModel_.openManager(each); });
            column->addWidget(row);
            railRows_.push_back(row);
        }
        column->addStretch(1);
        // The rail and its divider go in first and stay there; buildPanes() only appends after
        // them.
        panesLayout_->addWidget(rail_);
        panesLayout_->addWidget(makeDivider(0.06, Qt::Vertical, panes_));
    }
    // The stretch gives the panes the height left over by the header and bar, which are both
    // fixed.
    layout->addWidget(panes_, 1);

    // A null completionBar_ is how refresh() and paintEvent() know there is no bar, so its labels
    // may be used only after that check.
    if (options_.completionTitle) {
        completionBar_ = new QWidget(this);
        completionBar_->setObjectName(QStringLiteral("managerCompletionBar"));
        completionBar_->setFixedHeight(kCompletionBarHeight);
        auto* row = new QHBoxLayout(completionBar_);
        row->setContentsMargins(28, 0, 28, 0);
        auto* lines = new QVBoxLayout;
        lines->setSpacing(2);
        // Both labels start empty and get their text from the refresh() at the end of the
        // constructor.
        completionCount_ =
            shell::ui::makeLabel({}, 13, FontWeight::medium, white(0.7), completionBar_);
        completionSize_ =
            shell::ui::makeLabel({}, 11, FontWeight::semibold, white(0.48), completionBar_);
        // Equal stretches above and below keep the lines centred in the bar, also when the size is
        // hidden.
        lines->addStretch(1);
        lines->addWidget(completionCount_);
        lines->addWidget(completionSize_);
        lines->addStretch(1);
        row->addLayout(lines);
        row->addStretch(1);
        completionButton_ = new CompletionButton(qtText(*options_.completionTitle), completionBar_);
        connect(completionButton_, &QAbstractButton::clicked, this, [this] { close(); });
        row->addWidget(completionButton_);
        layout->addWidget(completionBar_);
    }
    // Comes after panes_ and its layout exist, since the panes are added to them. The closing
    // refresh() then fills the rail and bar for the first time.
    buildPanes();
    changed_ = viewModel_.changed.connect([this] { refresh(); });
    refresh();
}

ApplicationsManagerView::~ApplicationsManagerView() = default;

void ApplicationsManagerView::setCategory(Category category) {
    // Setting the same category again keeps the panes, and with them their scroll positions and
    // focus.
    if (category == category_)
        return;
    // Stored first because both calls below read category_.
    category_ = category;
    buildPanes();
    refresh();
}

void ApplicationsManagerView::buildPanes() {
    // Only the panes that depend on the category are replaced. Null entries are skipped, as the
    // updates category has no middle pane or divider. Deletion waits for the event loop because
    // the switch may start from a click inside one of these widgets.
    for (QWidget* old : {middle_, middleDivider_, work_}) {
        if (old == nullptr)
            continue;
        panesLayout_->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    // Must be cleared, since the updates category does not assign them again and the next rebuild
    // would otherwise touch deleted widgets. work_ is always assigned below.
    middle_ = middleDivider_ = nullptr;
    if (category_ != Category::updates) {
        middle_ = makeMiddlePane(viewModel_, category_, panes_);
        panesLayout_->addWidget(middle_);
        middleDivider_ = makeDivider(0.06, Qt::Vertical, panes_);
        panesLayout_->addWidget(middleDivider_);
    }
    work_ = makeManagerWorkPane(viewModel_, category_, panes_);
    // The stretch lets the work pane take the width beside the fixed rail and middle pane, or all
    // but the rail for updates.
    panesLayout_->addWidget(work_, 1);
}

void ApplicationsManagerView::refresh() {
    for (std::size_t i = 0; i < railRows_.size(); ++i) {
        const Category each = kAllManagerCategories[i];
        // Rail rows show no count; the one matching category_ is lit.
        railRows_[i]->set(qtText(title(each)), std::nullopt, false, each == category_);
    }
    if (completionBar_ == nullptr)
        return;
    const bool updates = category_ == Category::updates;
    completionCount_->setVisible(updates);
    completionCount_->setText(qtText(selectedUpdatesCountText(viewModel_.selectedUpdateCount())));
    const std::int64_t size = viewModel_.selectedUpdatesSize();
    // The size line shows only for updates and from one byte up, so a total of 0 leaves just the
    // count.
    completionSize_->setVisible(updates && size >= 1);
    completionSize_->setText(qtText(formatByteCount(size)));
}

// A given onClose replaces the default entirely: the view model is not told, and closing it is up
// to that callback. Otherwise the view model closes the manager inside an animation. This is the
// class's own close(), which hides the one of QWidget.
void ApplicationsManagerView::close() {
    if (options_.onClose) {
        options_.onClose();
        return;
    }
    shell::withAnimation(Animation::easeInOut(kCloseDuration),
                         [this] { viewModel_.closeManager(); });
}

void ApplicationsManagerView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QPainterPath shape;
    // The material covers just the panes' rectangle; nothing is painted here behind the header.
    shape.addRect(QRectF(panes_->geometry()));
    kit::paintMaterial(p, shape, Material::ultraThin, 0.3);
    // Darkens the bar with black at 18 percent: 255 * 0.18 is 45.9, cut to an alpha of 45.
    if (completionBar_ != nullptr)
        p.fillRect(completionBar_->geometry(), QColor(0, 0, 0, static_cast<int>(255 * 0.18)));
}

}  // namespace brivane::apps_ui
