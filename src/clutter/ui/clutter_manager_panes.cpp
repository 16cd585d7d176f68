/*
 * Lays out the panes and warning banners of the clutter manager and fills them from the
 * ClutterManager. Each pane builds its fixed widgets in its constructor, and a later refresh()
 * copies the manager's titles, filters and counts into them, while list rows reach the views
 * through models built on the manager's row lists. Choices travel the other way: a click or menu
 * entry calls the manager or a callback handed in at construction. The group and inspect panes
 * also remember the last selection rule applied, and forget it when the filters or the focused
 * file change.
 */
#include "clutter/ui/clutter_manager_panes.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/kit/button_state.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/manager_menu_button.h"
#include "app/kit/painting.h"
#include "app/kit/paragraph_label.h"
#include "app/kit/row_item_model.h"
#include "app/kit/scroll_bars.h"
#include "app/kit/symbols.h"
#include "clutter/ui/clutter_card_chrome.h"
#include "clutter/ui/clutter_manager_rules.h"
#include "clutter/ui/clutter_previews.h"
#include "clutter/viewmodel/clutter_manager_texts.h"
#include "platform/text/localization.h"

namespace brivane::clutter_ui {

using kit::hexColor;
using kit::qtText;
using kit::white;
using platform::L;

namespace {

QLabel* paneLabel(const QString& text, double size, FontWeight weight, QColor color,
                  QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // QLabel guesses the format by default, so without this a text that looks like markup would be
    // rendered instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setFont(kit::systemFont(size, weight));
    // The colour is changed on a copy of the palette, since palette() hands out a const reference;
    // the label takes it up only through setPalette.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

kit::ManagerMenuLabelSpec paneMenuSpec(const QString& title, double fontSize) {
    return clutterMenuSpec(title, white(0.72), white(0.94), fontSize);
}

}  // namespace

kit::ManagerMenuLabelSpec clutterMenuSpec(const QString& title, QColor titleColor,
                                          QColor valueColor, double fontSize) {
    kit::ManagerMenuLabelSpec spec;
    spec.title = title;
    spec.titleColor = titleColor;
    spec.valueColor = valueColor;
    spec.fontSize = fontSize;
    spec.cornerRadius = 9;
    spec.idleOpacity = 0;
    spec.hoverOpacity = 0.12;
    // The group pane starts its menu bars at a left margin of -10 to cancel this padding, so the
    // menu titles line up with the text above. Change the two together.
    spec.horizontalPadding = 10;
    spec.verticalPadding = 6;
    return spec;
}

QListView* makeClutterListView(QWidget* parent, const QString& name) {
    auto* list = new QListView(parent);
    list->setObjectName(name);
    list->setFrameShape(QFrame::NoFrame);
    // The view measures one row and uses that size for the rest, so a delegate set on this list
    // has to give every row the same height.
    list->setUniformItemSizes(true);
    // Ticks are kept in the manager's rows, not in the view's selection model, so the view must
    // not mark rows of its own on a click.
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setAttribute(Qt::WA_TranslucentBackground);
    // The viewport is a widget of its own and paints over the list, so it needs the same treatment
    // or the pane's background would be hidden.
    list->viewport()->setAttribute(Qt::WA_TranslucentBackground);
    list->viewport()->setAutoFillBackground(false);
    // The scroll area passes this on to its viewport. Without it moves arrive only while a button
    // is held down, and a delegate could not follow the pointer.
    list->setMouseTracking(true);
    list->setFocusPolicy(Qt::StrongFocus);
    kit::useDarkScrollBars(list);
    return list;
}

// ---- Filter pane

namespace {

// The least height of a row; a title on two lines makes it taller, see heightForWidth.
constexpr int kMetricRowHeight = 36;
constexpr double kMetricInset = 14;
constexpr double kMetricSpacing = 8;
constexpr int kMetricTitleLines = 2;

QFont metricValueFont() {
    return kit::systemFont(15, FontWeight::semibold, FontDesign::rounded);
}
// Laid out in the bold face, so choosing a row never makes it wrap differently.
QFont metricTitleLayoutFont() {
    return kit::systemFont(16, FontWeight::bold);
}

}  // namespace

// Holds one filter row's data and draws it as a button. The parameter is moved into row_, so the
// body has to read row_ and not row. The title also becomes the button's text, which titleLines()
// wraps and resizeEvent() compares against.
ClutterMetricRow::ClutterMetricRow(ClutterFilterRowData row, bool isSelected, bool enabled,
                                   QWidget* parent)
    : QAbstractButton(parent), row_(std::move(row)), selected_(isSelected) {
    setText(qtText(row_.title));
    setEnabled(enabled);
    kit::showPointingHandWhileEnabled(this);
    // A disabled row, such as the placeholder of an empty breakdown, is left out of the Tab order.
    setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Only a starting height: resizeEvent replaces it once the row knows its real width.
    setFixedHeight(kMetricRowHeight);
}

// A repaint is enough here. Titles are wrapped in the bold face whether chosen or not, so the
// lines and the height stay the same.
void ClutterMetricRow::setHighlighted(bool highlighted) {
    if (highlighted == selected_)
        return;
    selected_ = highlighted;
    update();
}

// 244 is just the width the hint assumes; at another width resizeEvent works the height out again.
QSize ClutterMetricRow::sizeHint() const {
    return {244, heightForWidth(244)};
}

// The measured width of the value plus 2 to spare. The wrapping and the painting both subtract it,
// so the title never runs under the value.
double ClutterMetricRow::valueWidth() const {
    return QFontMetricsF(metricValueFont()).horizontalAdvance(qtText(row_.value)) + 2;
}

// Wraps the title word by word into at most two lines. At width 244 with a value 30 wide, the room
// is 244 - 28 - 30 - 8 = 178: words join the current line while it stays within 178, and the next
// one starts line two. An empty title gives an empty list.
QStringList ClutterMetricRow::titleLines(int width) const {
    // The floor of 1 keeps the room positive when the row is narrower than its insets and value
    // together.
    const double room = std::max(1.0, width - 2 * kMetricInset - valueWidth() - kMetricSpacing);
    const QFont font = metricTitleLayoutFont();
    const QFontMetricsF metrics(font);
    QStringList lines;
    QString current;
    const QStringList words = text().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString tried = current.isEmpty() ? words[i] : current + QLatin1Char(' ') + words[i];
        // The first word of a line is taken without measuring, so every pass uses up a word and no
        // empty line is stored.
        if (current.isEmpty() || metrics.horizontalAdvance(tried) <= room) {
            current = tried;
            continue;
        }
        // True once one line is stored. The word that did not fit is words[i], so joining from i
        // on loses nothing, and the elision after the loop cuts the line to the room.
        if (lines.size() == kMetricTitleLines - 1) {
            // The last line takes the rest, cut to fit.
            current += QLatin1Char(' ') + QStringList(words.mid(i)).join(QLatin1Char(' '));
            break;
        }
        lines << current;
        current = words[i];
    }
    if (!current.isEmpty())
        lines << metrics.elidedText(current, Qt::ElideRight, room);
    return lines;
}

// With a line height of 20, one line gives 20 + 12 = 32, raised to 36, and two lines give 52. An
// empty title counts as one line. The size policy does not announce height for width, so layouts
// do not ask for this; resizeEvent applies it instead.
int ClutterMetricRow::heightForWidth(int width) const {
    const double line = QFontMetricsF(metricTitleLayoutFont()).height();
    const auto count = static_cast<double>(std::max<qsizetype>(1, titleLines(width).size()));
    return std::max(kMetricRowHeight, static_cast<int>(std::ceil(count * line + 12)));
}

// Setting the height can bring a second resize event. It ends there, because the needed height
// depends on the width alone and now matches.
void ClutterMetricRow::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    // As tall as its title's lines at the width it was given.
    if (const int needed = heightForWidth(width()); needed != height())
        setFixedHeight(needed);
    // Wrapping drops repeated spaces, so the joined lines are compared with the simplified title.
    // They differ only when the last line was elided, and then the tooltip gives the whole title.
    const bool cut = titleLines(width()).join(QLatin1Char(' ')) != text().simplified();
    setToolTip(cut ? kit::plainToolTip(text()) : QString());
}

void ClutterMetricRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A row with nothing to show is drawn as every control that cannot be used is.
    p.setOpacity(kit::buttonFace(*this).opacity);
    // The painting order matters: the highlight goes down first, then the value at the right, then
    // the title lines on top.
    const QRectF box(rect());
    if (selected_)
        p.fillPath(kit::continuousRoundedRect(box, 8), white(0.1));
    const QString value = qtText(row_.value);
    p.setFont(metricValueFont());
    p.setPen(white(selected_ ? 0.7 : 0.45));
    p.drawText(box.adjusted(kMetricInset, 0, -kMetricInset, 0), Qt::AlignRight | Qt::AlignVCenter,
               value);
    const QFont titleFont =
        kit::systemFont(16, selected_ ? FontWeight::bold : FontWeight::semibold);
    p.setFont(titleFont);
    p.setPen(white(selected_ ? 0.92 : 0.62));
    // The lines are broken in the bold face even when the title is drawn semibold, so they fall
    // the same in both states.
    const QStringList lines = titleLines(width());
    const double line = QFontMetricsF(metricTitleLayoutFont()).height();
    // The same sum as in titleLines(). If an inset or the spacing changes in one place only, lines
    // that were measured to fit get clipped here.
    const double room = std::max(0.0, width() - 2 * kMetricInset - valueWidth() - kMetricSpacing);
    // Centres the block of lines: in a row 52 high with two lines of 20, the first starts at 26 -
    // 20 = 6 and the second at 26.
    double y = box.center().y() - line * static_cast<double>(lines.size()) / 2;
    for (const QString& text : lines) {
        p.drawText(QRectF(kMetricInset, y, room, line), Qt::AlignLeft | Qt::AlignVCenter, text);
        y += line;
    }
}

// Builds the scrolling frame only. The title, the summary and the rows stay empty until refresh()
// is called, which also rebuilds the contents of rowsBox_ when they change.
ClutterManagerFilterPane::ClutterManagerFilterPane(ClutterManager& manager,
                                                   std::function<void(ClutterManagerFilter)> select,
                                                   QWidget* parent)
    : QWidget(parent), manager_(manager), select_(std::move(select)) {
    setObjectName(QStringLiteral("clutterFilterPane"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    kit::useDarkScrollBars(scroll);
    auto* content = new QWidget(scroll);
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(28, 34, 28, 30);
    column->setSpacing(0);
    title_ = paneLabel({}, 22, FontWeight::bold, white(0.92), content);
    column->addWidget(title_);
    column->addSpacing(14);
    summary_ = new kit::ParagraphLabel({}, kit::systemFont(16), white(0.56), 5, content);
    column->addWidget(summary_);
    rowsBox_ = new QWidget(content);
    auto* rowsColumn = new QVBoxLayout(rowsBox_);
    rowsColumn->setContentsMargins(0, 0, 0, 0);
    rowsColumn->setSpacing(0);
    column->addWidget(rowsBox_);
    // Takes up the spare height, so the rows stay at the top when the pane is taller than its
    // contents.
    column->addStretch(1);
    scroll->setWidget(content);
    content->setAutoFillBackground(false);  // setWidget turns it on
    outer->addWidget(scroll);
}

void ClutterManagerFilterPane::refresh() {
    title_->setText(qtText(manager_.selectedCategory().title()));
    summary_->setText(qtText(manager_.selectedCategory().summary()));
    const ClutterFilterPaneRows rows = manager_.filterPaneRows();
    const ClutterManagerFilter& chosen = manager_.managerFilter();
    using Section = std::pair<std::string, const std::vector<ClutterFilterRowData>*>;
    // The sections point into the local `rows`, so they are usable only within this call.
    const Section sections[] = {
        {L("clutter.manager.breakdown.by_type", "By Type"), &rows.typeRows},
        {L("clutter.manager.breakdown.by_size", "By Size"), &rows.sizeRows},
        {L("clutter.manager.breakdown.by_access_date", "By Access Date"), &rows.dateRows},
    };
    // The rows as they would be built; the same rows only move their highlight,
    // so the focus and the scroll position stay where they are.
    std::vector<std::pair<ClutterFilterRowData, bool>> wanted = {{rows.allFiles, true},
                                                                 {rows.selected, true}};
    // The order has to match the one addRow follows below, since the two lists are compared by
    // index. An empty breakdown counts as one disabled placeholder: three types, no sizes and two
    // dates make 2 + 3 + 1 + 2 = 8 rows.
    for (const auto& [title, list] : sections) {
        if (list->empty())
            wanted.emplace_back(clutterEmptyBreakdownRow(), false);
        for (const ClutterFilterRowData& row : *list)
            wanted.emplace_back(row, true);
    }
    // The size is checked first because the loop below indexes rows_ by the positions of `wanted`.
    // The section titles are compared as well, as a changed title does not show in the rows.
    bool same = wanted.size() == rows_.size() &&
                sectionTitles_ == std::vector<std::string>{sections[0].first, sections[1].first,
                                                           sections[2].first};
    for (std::size_t i = 0; same && i < wanted.size(); ++i)
        same = rows_[i]->row() == wanted[i].first && rows_[i]->isEnabled() == wanted[i].second;
    if (same) {
        // A placeholder is disabled and so never lights up, even if the filter it carries equals
        // the chosen one.
        for (ClutterMetricRow* row : rows_)
            row->setHighlighted(row->isEnabled() && row->row().filter == chosen);
        return;
    }
    sectionTitles_ = {sections[0].first, sections[1].first, sections[2].first};
    auto* column = static_cast<QVBoxLayout*>(rowsBox_->layout());
    // Deletion waits for the event loop: if the select callback leads back here, the row whose
    // click started it is still emitting its signal.
    for (ClutterMetricRow* row : rows_)
        row->deleteLater();
    rows_.clear();
    // takeAt hands the item over, so it is deleted here, while its widget needs a deletion of its
    // own. The two top rows sit in a nested layout, hence the inner loop. Rows already marked
    // above may be marked again, which has no further effect.
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QLayout* inner = item->layout()) {
            while (QLayoutItem* child = inner->takeAt(0)) {
                if (QWidget* widget = child->widget())
                    widget->deleteLater();
                delete child;
            }
        }
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // Adds one row to a layout and to rows_, whose order the comparison above relies on. A
    // disabled row gets no click handler and no highlight.
    const auto addRow = [&](QVBoxLayout* into, const ClutterFilterRowData& row, bool enabled) {
        auto* button =
            new ClutterMetricRow(row, enabled && row.filter == chosen, enabled, rowsBox_);
        if (enabled) {
            // The filter is copied into the handler, because the row data it comes from is gone
            // once refresh() returns.
            connect(button, &QAbstractButton::clicked, this, [this, filter = row.filter] {
                if (select_)
                    select_(filter);
            });
        }
        // For a section this also moves the row from rowsBox_ to the section, so the row goes when
        // the section is deleted.
        into->addWidget(button);
        rows_.push_back(button);
    };
    column->addSpacing(30);
    auto* metrics = new QVBoxLayout;
    metrics->setSpacing(8);
    addRow(metrics, rows.allFiles, true);
    addRow(metrics, rows.selected, true);
    column->addLayout(metrics);
    for (const auto& [title, list] : sections) {
        column->addSpacing(22);
        auto* section = new ClutterBreakdownSection(qtText(title), rowsBox_);
        if (list->empty())
            addRow(section->rows(), clutterEmptyBreakdownRow(), false);
        for (const ClutterFilterRowData& row : *list)
            addRow(section->rows(), row, true);
        column->addWidget(section);
    }
}

// The layout is installed on the section in the initializer list, and the title becomes its first
// item. Callers add their rows below it through rows().
ClutterBreakdownSection::ClutterBreakdownSection(const QString& title, QWidget* parent)
    : QWidget(parent), rows_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("clutterBreakdownSection"));
    setAttribute(Qt::WA_TranslucentBackground);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(8);
    title_ = paneLabel(title, 15, FontWeight::bold, white(0.9), this);
    title_->setContentsMargins(0, 0, 0, 4);
    rows_->addWidget(title_);
}

QString ClutterBreakdownSection::title() const {
    return title_->text();
}

// ---- File table

ClutterFileTablePane::ClutterFileTablePane(ClutterManager& manager, QWidget* parent)
    : QWidget(parent), manager_(manager) {
    setObjectName(QStringLiteral("clutterFileTable"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 19, 0, 19);
    list_ = makeClutterListView(this, QStringLiteral("clutterFileRows"));
    // The model and the delegate are built on the same row list, so a row number means the same
    // row to both.
    model_ = new kit::RowItemModel(manager_.tableRows(), this);
    list_->setModel(model_);
    delegate_ = new ClutterDupInstanceRowDelegate(manager_, manager_.tableRows(), list_, 28);
    list_->setItemDelegate(delegate_);
    column->addWidget(list_, 1);
    empty_ = new ClutterEmptyDetailView(this);
    column->addWidget(empty_, 1);
}

// Shows either the list or the empty message, never both; each has stretch 1, so the visible one
// fills the pane. The rows are not touched here.
void ClutterFileTablePane::refresh() {
    const bool empty = manager_.filteredItems().empty();
    list_->setVisible(!empty);
    empty_->setVisible(empty);
    empty_->setMessage(qtText(emptyCategoryMessage(manager_.selectedCategory())));
}

// ---- Group pane

ClutterGroupPane::ClutterGroupPane(ClutterManager& manager, QWidget* parent)
    : QWidget(parent),
      manager_(manager),
      seenCategory_(manager.selectedCategory()),
      seenShow_(manager.dupCategoryFilter()),
      seenType_(manager.dupKindFilter()) {
    // The seen values start as the manager's current ones, so the first refresh() does not take
    // them for a change.
    setObjectName(QStringLiteral("clutterGroupPane"));
    auto* column = new QVBoxLayout(this);
    // No right margin here: the header carries its own 26, while the list runs to the pane's right
    // edge.
    column->setContentsMargins(26, 34, 0, 28);
    column->setSpacing(0);
    auto* head = new QVBoxLayout;
    head->setContentsMargins(0, 0, 26, 0);
    head->setSpacing(0);
    title_ = paneLabel({}, 22, FontWeight::bold, white(0.92), this);
    head->addWidget(title_);
    head->addSpacing(14);
    summary_ = new kit::ParagraphLabel({}, kit::systemFont(16), white(0.56), 5, this);
    head->addWidget(summary_);
    head->addSpacing(16);
    // The menus' own padding of 10 stands out of the text's column. The three do
    // not fit the pane's width in one row at these fonts, so "Select:" takes a
    // second.
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(-10, 0, 0, 0);
    bar->setSpacing(12);
    showEntries_ = new QMenu(this);
    typeEntries_ = new QMenu(this);
    selectEntries_ = new QMenu(this);
    show_ = new kit::ManagerMenuButton(
        paneMenuSpec(qtText(L("clutter.manager.show_colon", "Show:")), 15), showEntries_, this);
    show_->setObjectName(QStringLiteral("clutterShowMenu"));
    type_ = new kit::ManagerMenuButton(
        paneMenuSpec(qtText(L("clutter.manager.type_colon", "Type:")), 15), typeEntries_, this);
    type_->setObjectName(QStringLiteral("clutterTypeMenu"));
    select_ = new kit::ManagerMenuButton(
        paneMenuSpec(qtText(L("common.select_colon", "Select:")), 15), selectEntries_, this);
    select_->setObjectName(QStringLiteral("clutterBulkSelectMenu"));
    for (auto* menu : {show_, type_, select_})
        menu->setFocusPolicy(Qt::StrongFocus);
    bar->addWidget(show_);
    bar->addWidget(type_);
    bar->addStretch(1);
    head->addLayout(bar);
    auto* second = new QHBoxLayout;
    second->setContentsMargins(-10, 0, 0, 0);
    second->addWidget(select_);
    second->addStretch(1);
    head->addLayout(second);
    head->addSpacing(16);
    column->addLayout(head);
    list_ = makeClutterListView(this, QStringLiteral("clutterGroupRows"));
    model_ = new kit::RowItemModel(manager_.groupRows(), this);
    list_->setModel(model_);
    delegate_ = new ClutterGroupRowDelegate(manager_, list_);
    list_->setItemDelegate(delegate_);
    column->addWidget(list_, 1);
    empty_ = new ClutterEmptyDetailView(this);
    empty_->setFixedHeight(220);
    column->addWidget(empty_);
    // Comes into play only when the list is hidden: with no other stretch left it takes the spare
    // height and holds the empty message under the header. A visible list has stretch 1 and leaves
    // it nothing.
    column->addStretch(0);
    fillMenus();
}

// Empties and refills the three menus from the manager's state. It runs at the end of the
// constructor, so the menus have entries before the first refresh(), and again in each refresh().
void ClutterGroupPane::fillMenus() {
    showEntries_->clear();
    for (const ClutterShowEntry& entry : manager_.showEntries()) {
        auto* action = showEntries_->addAction(qtText(entry.title));
        connect(action, &QAction::triggered, this,
                [this, category = entry.category] { manager_.setDupCategoryFilter(category); });
    }
    typeEntries_->clear();
    for (ClutterDupKindFilter kind : kAllClutterDupKindFilters) {
        // The title itself carries the mark of the current kind, so the entries have to be made
        // anew when the kind changes.
        auto* action = typeEntries_->addAction(
            qtText(clutterMenuEntryTitle(kind == manager_.dupKindFilter(), localizedLabel(kind))));
        connect(action, &QAction::triggered, this,
                [this, kind] { manager_.setDupKindFilter(kind); });
    }
    selectEntries_->clear();
    // With no items under the current filters, the bulk rules stay listed but cannot be chosen.
    const bool any = !manager_.filteredItems().empty();
    for (ClutterAutoSelectionRule rule : kAllClutterAutoSelectionRules) {
        auto* action = selectEntries_->addAction(qtText(localizedLabel(rule)));
        action->setEnabled(any);
        connect(action, &QAction::triggered, this, [this, rule] {
            manager_.applyAutoSelectionAll(rule);
            // Stored before refresh(), which turns it into the menu button's value. It survives
            // that call as long as the category and both filters are unchanged.
            lastBulkRule_ = rule;
            refresh();
        });
    }
}

void ClutterGroupPane::refresh() {
    // A bulk rule was applied to the items shown under one category and pair of filters. Once any
    // of the three differs, the button must stop naming it.
    if (manager_.selectedCategory() != seenCategory_ || manager_.dupCategoryFilter() != seenShow_ ||
        manager_.dupKindFilter() != seenType_) {
        lastBulkRule_.reset();
        seenCategory_ = manager_.selectedCategory();
        seenShow_ = manager_.dupCategoryFilter();
        seenType_ = manager_.dupKindFilter();
    }
    title_->setText(qtText(manager_.selectedCategory().title()));
    summary_->setText(qtText(manager_.selectedCategory().summary()));
    // 52 is the 26 of the column's left margin plus the 26 of the header's right margin, so the
    // summary is measured at the width it gets and keeps room for all its lines.
    summary_->setMinimumHeight(summary_->heightForWidth(kClutterGroupPaneWidth - 52));
    show_->setVisible(manager_.showsShowMenu());
    show_->setValue(qtText(localizedLabel(manager_.dupCategoryFilter())));
    type_->setVisible(manager_.showsTypeMenu());
    type_->setValue(qtText(localizedLabel(manager_.dupKindFilter())));
    select_->setValue(qtText(bulkSelectionLabel(lastBulkRule_)));
    fillMenus();
    const bool empty = manager_.filteredItems().empty();
    list_->setVisible(!empty);
    empty_->setVisible(empty);
    empty_->setMessage(qtText(emptyCategoryMessage(manager_.selectedCategory())));
}

// ---- Inspect pane

ClutterFileInspectPane::ClutterFileInspectPane(ClutterManager& manager, QWidget* parent)
    : QWidget(parent), manager_(manager) {
    setObjectName(QStringLiteral("clutterInspectPane"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 34, 0, 0);
    column->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(28, 0, 28, 0);
    selectEntries_ = new QMenu(this);
    select_ = new kit::ManagerMenuButton(
        paneMenuSpec(qtText(L("common.select_colon", "Select:")), 16), selectEntries_, this);
    select_->setObjectName(QStringLiteral("clutterGroupSelectMenu"));
    select_->setFocusPolicy(Qt::StrongFocus);
    // These entries do not depend on the manager's state, so they are made once; refresh() only
    // enables or disables them.
    for (ClutterAutoSelectionRule rule : kAllClutterAutoSelectionRules) {
        auto* action = selectEntries_->addAction(qtText(localizedLabel(rule)));
        connect(action, &QAction::triggered, this, [this, rule] {
            manager_.applyAutoSelection(rule);
            lastAppliedRule_ = rule;
            refresh();
        });
    }
    bar->addWidget(select_);
    bar->addStretch(1);
    column->addLayout(bar);

    // Three pages share the space: the empty message, the gallery for a focused image, and the
    // member list for other files. refresh() picks the page.
    bodies_ = new QStackedWidget(this);
    empty_ = new ClutterEmptyDetailView(bodies_);
    bodies_->addWidget(empty_);

    gallery_ = new QWidget(bodies_);
    gallery_->setObjectName(QStringLiteral("clutterGallery"));
    auto* galleryRow = new QHBoxLayout(gallery_);
    galleryRow->setContentsMargins(28, 28, 28, 0);
    galleryRow->setSpacing(24);
    thumbnails_ = makeClutterListView(gallery_, QStringLiteral("clutterThumbnails"));
    thumbnails_->setFixedWidth(78);
    thumbnails_->setContentsMargins(0, 6, 0, 6);
    // A second model on the same member rows is made further down for the list page, so both pages
    // show the same members.
    thumbnailModel_ = new kit::RowItemModel(manager_.memberRows(), this);
    thumbnails_->setModel(thumbnailModel_);
    thumbnails_->setItemDelegate(new ClutterThumbnailButtonDelegate(manager_, thumbnails_));
    galleryRow->addWidget(thumbnails_, 0);
    auto* detail = new QScrollArea(gallery_);
    detail->setFrameShape(QFrame::NoFrame);
    detail->setWidgetResizable(true);
    detail->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    detail->viewport()->setAutoFillBackground(false);
    kit::useDarkScrollBars(detail);
    auto* detailContent = new QWidget(detail);
    auto* detailColumn = new QVBoxLayout(detailContent);
    detailColumn->setContentsMargins(0, 0, 0, 28);
    detailColumn->setSpacing(22);
    preview_ = new ClutterPreviewImage(false, false, detailContent);
    preview_->setObjectName(QStringLiteral("clutterPreview"));
    preview_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A starting height, until fitPreview() works one out from the viewport and the details.
    preview_->setFixedHeight(static_cast<int>(kGalleryPreviewIdealHeight));
    detailColumn->addWidget(preview_);
    metadata_ = new ClutterMetadataView(detailContent);
    detailColumn->addWidget(metadata_);
    detailColumn->addStretch(1);
    detail->setWidget(detailContent);
    detailContent->setAutoFillBackground(false);
    detail_ = detail;
    // It is the viewport's size that decides the preview's height, and its resize events do not
    // reach this pane by themselves. detail_ has to be set before this, as eventFilter reads it.
    detail->viewport()->installEventFilter(this);
    // New facts can change the height of the details, so the picture is fitted again.
    connect(metadata_, &ClutterMetadataView::factsShown, this, [this] { fitPreview(); });
    galleryRow->addWidget(detail, 1);
    bodies_->addWidget(gallery_);

    auto* listBody = new QWidget(bodies_);
    auto* listColumn = new QVBoxLayout(listBody);
    listColumn->setContentsMargins(0, 18, 0, 0);
    members_ = makeClutterListView(listBody, QStringLiteral("clutterMemberRows"));
    memberModel_ = new kit::RowItemModel(manager_.memberRows(), this);
    members_->setModel(memberModel_);
    memberDelegate_ =
        new ClutterDupInstanceRowDelegate(manager_, manager_.memberRows(), members_, 28);
    members_->setItemDelegate(memberDelegate_);
    listColumn->addWidget(members_);
    bodies_->addWidget(listBody);
    column->addWidget(bodies_, 1);
}

void ClutterFileInspectPane::fitPreview() {
    // The name and the details stay in sight under the picture; a short pane
    // scrolls.
    const int width = detail_->viewport()->width();
    // Wrapped text grows taller as the column narrows, so the height is asked for at the
    // viewport's width when the details support that.
    const int details = metadata_->hasHeightForWidth() ? metadata_->heightForWidth(width)
                                                       : metadata_->sizeHint().height();
    // heightForWidth can return -1 for no answer, which must not count as a height; it becomes 0.
    preview_->setFixedHeight(static_cast<int>(
        galleryPreviewHeight(detail_->viewport()->height(), std::max(0, details))));
}

// Only listens: the event goes on to the base class, so the viewport still handles its own resize.
bool ClutterFileInspectPane::eventFilter(QObject* watched, QEvent* event) {
    if (watched == detail_->viewport() && event->type() == QEvent::Resize)
        fitPreview();
    return QWidget::eventFilter(watched, event);
}

bool ClutterFileInspectPane::showsGallery() const {
    return bodies_->currentWidget() == gallery_;
}

void ClutterFileInspectPane::refresh() {
    const ClutterFileItem* focused = manager_.focusedItem();
    // Having no focus is a value of its own here, so going from a file to none counts as a change,
    // and none to none does not.
    const std::optional<platform::FileURL> focus =
        focused != nullptr ? std::optional(focused->url) : std::nullopt;
    // The rule belongs to the group of the file in focus. Refreshing with the same focus, as
    // applying a rule does, keeps it; another file clears it.
    if (focus != seenFocus_) {
        lastAppliedRule_.reset();
        seenFocus_ = focus;
    }
    // Counts the ticked members for the label: five members with three ticked pass 5 and 3 along
    // with the last rule.
    int members = manager_.memberRows().size();
    int selected = 0;
    for (int i = 0; i < members; ++i)
        selected += manager_.memberRows().at(i).selected ? 1 : 0;
    select_->setValue(qtText(memberSelectionLabel(lastAppliedRule_, members, selected)));
    for (QAction* action : selectEntries_->actions())
        action->setEnabled(members > 0);
    // Has to return here, since the code below reads the focused item.
    if (focused == nullptr) {
        empty_->setMessage(qtText(emptyCategoryMessage(manager_.selectedCategory())));
        bodies_->setCurrentWidget(empty_);
        return;
    }
    if (isImageFile(*focused)) {
        bodies_->setCurrentWidget(gallery_);
        preview_->setItem(*focused);
        metadata_->setItem(*focused);
        // Comes after the new details are set, because the preview gets the height they leave.
        fitPreview();
    } else {
        // The list's page has no member of its own and is reached as the parent of its view.
        // Putting the view inside another widget would break this.
        bodies_->setCurrentWidget(members_->parentWidget());
    }
}

// ---- Banner

namespace {

// Draws its own orange capsule, sized to its text. The text and font must be set before the size
// is measured, as both go into it: 24 adds 12 at each side and 12 adds 6 above and below.
class RescanButton final : public PlainButton {
  public:
    explicit RescanButton(QWidget* parent) : PlainButton(parent) {
        setText(qtText(L("common.rescan", "Rescan")));
        setFont(kit::systemFont(12, FontWeight::semibold));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        const QFontMetrics metrics(font());
        setFixedSize(metrics.horizontalAdvance(text()) + 24, metrics.height() + 12);
        setCapsuleFocusRing();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        // A radius of half the height makes the ends round. Pressing the button lowers the fill's
        // opacity to 0.7.
        p.fillPath(kit::continuousRoundedRect(box, box.height() / 2),
                   hexColor("FF9A2E", isDown() ? 0.7 : 1));
        p.setFont(font());
        p.setPen(Qt::white);
        p.drawText(box, Qt::AlignCenter, text());
    }
};

// The banners' row: the room for the warning sign, then what the banner adds.
QHBoxLayout* cautionRow(QWidget& banner) {
    auto* row = new QHBoxLayout(&banner);
    row->setContentsMargins(18, 12, 18, 12);
    row->setSpacing(12);
    auto* icon = new QWidget(&banner);
    icon->setFixedSize(18, 18);
    row->addWidget(icon);
    return row;
}

// The banners' orange band with its warning sign at the left.
void paintCautionBand(QWidget& banner) {
    QPainter p(&banner);
    p.setRenderHint(QPainter::Antialiasing);
    const int height = banner.height();
    p.fillRect(banner.rect(), hexColor("FF9A2E", 0.1));
    p.fillRect(QRect(0, height - 1, banner.width(), 1), hexColor("FF9A2E", 0.35));
    kit::paintSymbol(p, "exclamationmark.triangle.fill", QRectF(18, (height - 18) / 2.0, 18, 18),
                     15, hexColor("FF9A2E"));
}

}  // namespace

ClutterPartialResultBanner::ClutterPartialResultBanner(std::function<void()> onRescan,
                                                       QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("clutterPartialResultBanner"));
    auto* row = cautionRow(*this);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(paneLabel(qtText(L("clutter.partial_result.title", "Partial Results Only")),
                               13, FontWeight::semibold, white(0.92), this));
    auto* message = paneLabel(qtText(L("clutter.partial_result.message",
                                       "The scan reached a time or file-count "
                                       "limit. There may be more duplicates not "
                                       "yet found.")),
                              12, FontWeight::regular, white(0.62), this);
    message->setWordWrap(true);
    texts->addWidget(message);
    // The texts take all the spare width, which keeps the button at the right end and gives the
    // wrapped message its room.
    row->addLayout(texts, 1);
    row->addSpacing(12);
    rescan_ = new RescanButton(this);
    rescan_->setObjectName(QStringLiteral("clutterRescan"));
    // The callback is moved into the handler, so the parameter must not be used after this. It may
    // be empty, and then a click does nothing.
    connect(rescan_, &QAbstractButton::clicked, this, [onRescan = std::move(onRescan)] {
        if (onRescan)
            onRescan();
    });
    row->addWidget(rescan_);
}

void ClutterPartialResultBanner::paintEvent(QPaintEvent*) {
    paintCautionBand(*this);
}

// Starts with no text; the owner supplies the message through setText(). The label wraps, so a
// long message makes the banner taller instead of being cut.
ClutterUnreadableFoldersBanner::ClutterUnreadableFoldersBanner(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("clutterUnreadableFoldersBanner"));
    auto* row = cautionRow(*this);
    text_ = paneLabel({}, 13, FontWeight::semibold, white(0.92), this);
    text_->setWordWrap(true);
    row->addWidget(text_, 1);
}

void ClutterUnreadableFoldersBanner::setText(const QString& text) {
    text_->setText(text);
}

QString ClutterUnreadableFoldersBanner::text() const {
    return text_->text();
}

void ClutterUnreadableFoldersBanner::paintEvent(QPaintEvent*) {
    paintCautionBand(*this);
}

}  // namespace brivane::clutter_ui
