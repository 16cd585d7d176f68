/*
 * Shows applications and, under each expanded one, its detail lines as a single flat list of rows.
 * The items model rebuilds its entries from the view model on every change signal, the delegate
 * measures and paints them, and the view turns clicks and keys into view model calls. Ticks and
 * expansion live in the view model, keyed by the application's path. The row geometry helpers are
 * shared by measuring, painting and spinner placement, so a change there moves all three together.
 */
#include "applications/ui/uninstall_list_view.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include "app/kit/disk_text.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/spinner.h"
#include "app/kit/symbols.h"
#include "applications/ui/applications_chrome.h"
#include "applications/viewmodel/applications_view_model.h"
#include "applications/viewmodel/uninstall_list_model.h"
#include "platform/qt/file_icons.h"
#include "scan/byte_count_format.h"

namespace brivane::apps_ui {

using kit::qtText;
using kit::white;
using Kind = UninstallListEntry::Kind;

namespace {

constexpr int kAppRowHeight = 56;
constexpr int kDetailInset = 76;
// The rule under each application and its detail.
constexpr double kDividerOpacity = 0.05;

// A tint without a hex value is a shade of white, so only its opacity counts.
QColor tintColor(const ScreenTint& tint) {
    return tint.hex.empty() ? white(tint.opacity) : kit::hexColor(tint.hex, tint.opacity);
}

// Height of the content alone. The gap above and the space under the last line are added in
// sizeHint() and kept out of the content by detailLine().
int detailHeight(const UninstallListEntry& entry) {
    int height = 0;
    switch (entry.kind) {
        case Kind::app:
            return kAppRowHeight;
        case Kind::resolving:
            height = 16;
            break;
        case Kind::empty:
            height = 16;
            break;
        case Kind::hint:
            // The extra 4 stay blank under the hint's text; paintDetail() takes them off again
            // before drawing.
            height = 16 + 4;
            break;
        case Kind::header:
            height = 22;
            break;
        case Kind::resource:
            height = 22;
            break;
    }
    return height;
}

// The gap above a detail line: 10 between blocks, 4 inside a block, 8 atop the detail.
int gapAbove(const UninstallListItems& items, int row) {
    const UninstallListEntry& entry = items.entry(row);
    if (entry.kind == Kind::app)
        return 0;
    // A detail line must have its application somewhere above it: row 0 has no previous entry to
    // look at.
    const UninstallListEntry& previous = items.entry(row - 1);
    if (previous.kind == Kind::app)
        return 8;
    // A resource sits 4 below its header or the resource before it. A header that does not open
    // the detail gets 10, so its row is 22 + 10 = 32 high, against 22 + 4 = 26 for a resource.
    return entry.kind == Kind::resource ? 4 : 10;
}

// Where a detail line's content lies within its row.
QRect detailLine(const UninstallListItems& items, int row, const QRect& rect) {
    // The height is set explicitly, so the space sizeHint() adds under an application's last line
    // stays out of the content rectangle and does not shift its middle.
    QRect line = rect.adjusted(kDetailInset, gapAbove(items, row), -kDetailInset, 0);
    line.setHeight(detailHeight(items.entry(row)));
    return line;
}

}  // namespace

// ---- Items --------------------------------------------------------------------------------

UninstallListItems::UninstallListItems(ApplicationsViewModel& viewModel, QObject* parent)
    : QAbstractListModel(parent), viewModel_(viewModel) {
    // The signal only reports later changes, so the first fill needs its own refresh().
    changed_ = viewModel_.changed.connect([this] { refresh(); });
    refresh();
}

int UninstallListItems::rowCount(const QModelIndex& parent) const {
    // The list is flat, so a valid parent, which would be one of the rows, has no children.
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant UninstallListItems::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    const UninstallListEntry& line = entry(index.row());
    // Only application rows carry display text, which is also what Qt's type-ahead search matches.
    // Detail lines give nothing here and are drawn by the delegate.
    if (line.kind == Kind::app)
        return kit::nameText(app(line.app).displayName);
    return {};
}

const ApplicationModel& UninstallListItems::app(int position) const {
    return viewModel_.uninstallList().app(position);
}

// An application without stored sections gets a shared empty list. The reference is good only
// until the next refresh(), and callers that index into it must hold an entry that has a section.
const std::vector<ResourceSection>& UninstallListItems::sections(int position) const {
    static const std::vector<ResourceSection> none;
    const auto found = sections_.find(position);
    return found == sections_.end() ? none : found->second;
}

// Builds the new entries and sections beside the old ones, then either announces a change of looks
// or resets the model. Sections are worked out just for expanded applications, and the loop is
// skipped when none is expanded.
void UninstallListItems::refresh() {
    const UninstallListModel& list = viewModel_.uninstallList();
    std::map<int, std::vector<ResourceSection>> sections;
    if (!viewModel_.expandedRows().empty()) {
        for (int i = 0; i < list.size(); ++i)
            if (viewModel_.expandedRows().count(list.app(i).url.path()) != 0)
                sections[i] = resourceSections(list.app(i));
    }
    // sections[i] adds an empty list for a position the loop passed over, so the builder gets a
    // valid reference for any application it asks about.
    std::vector<UninstallListEntry> entries = uninstallListEntries(
        list.size(), [&list](int i) -> const ApplicationModel& { return list.app(i); },
        [&sections](int i) -> const std::vector<ResourceSection>& { return sections[i]; },
        viewModel_.expandedRows(), viewModel_.resolvingResourcesFor(),
        viewModel_.selectedForUninstall());
    // With the same lines as before, only ticks, sizes or texts can differ, so a repaint is
    // enough. A reset would also drop the view's current line. The sections are replaced before
    // the signal because its receivers read them, and the check for emptiness avoids announcing a
    // range that ends at row -1.
    if (entries == entries_) {
        sections_ = std::move(sections);
        if (!entries_.empty())
            emit dataChanged(index(0), index(rowCount() - 1));
        return;
    }
    // Both members change between the begin and end calls, so no reader sees new entries with old
    // sections, whose positions might not match.
    beginResetModel();
    entries_ = std::move(entries);
    sections_ = std::move(sections);
    endResetModel();
}

// ---- Delegate -----------------------------------------------------------------------------

UninstallListRowDelegate::UninstallListRowDelegate(UninstallListItems& items, QObject* parent)
    : QStyledItemDelegate(parent), items_(items) {}

QSize UninstallListRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
    const UninstallListEntry& entry = items_.entry(index.row());
    // The last resource of an application comes to 22 + 4 + 14 = 40. An application row stays at
    // 56 whatever its lastOfApp says, since the extra 14 are for detail lines.
    int height = detailHeight(entry) + gapAbove(items_, index.row());
    if (entry.kind != Kind::app && entry.lastOfApp)
        height += 14;
    return {option.rect.width(), height};
}

void UninstallListRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    const UninstallListEntry& entry = items_.entry(index.row());
    // paintDetail() may leave the opacity lowered and both painters change font and pen, so the
    // state is restored before the next row is drawn.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (entry.kind == Kind::app) {
        if (index.row() == hovered_)
            painter->fillRect(option.rect, white(0.04));
        paintApp(*painter, option.rect, entry);
    } else {
        // The shade fills the whole row, gaps included, so neighbouring detail lines join into one
        // panel. The content is confined to detailLine().
        painter->fillRect(option.rect, QColor(0, 0, 0, 41));  // black at 0.16
        paintDetail(*painter, detailLine(items_, index.row(), option.rect), entry);
    }
    if (entry.lastOfApp) {
        // QRect::bottom() is the last line inside the row, so the rule stays within it and is not
        // painted over by the next row.
        painter->fillRect(QRect(option.rect.left(), option.rect.bottom(), option.rect.width(), 1),
                          white(kDividerOpacity));
    }
    painter->restore();
}

// Lays out the check box, icon and name from the left and the chevron, size and last use from the
// right, with the name and subtitle taking the space between.
void UninstallListRowDelegate::paintApp(QPainter& painter, const QRect& rect,
                                        const UninstallListEntry& entry) const {
    const ApplicationModel& app = items_.app(entry.app);
    ApplicationsViewModel& vm = items_.viewModel();
    // QRect::center() rounds down to a whole number: a 56 high row at 0 gives 27, so mid is 27.5.
    // The vertical positions below are offsets from it.
    const double mid = rect.center().y() + 0.5;
    double x = rect.left() + 22;
    const CheckboxLook box = rowCheckbox(vm.appSelectionState(app));
    kit::paintSymbol(painter, box.symbol, QRectF(x, mid - 9, 18, 18), 16, tintColor(box.tint));
    x += 18 + 14;
    paintAppIcon(painter, QRectF(x, mid - 16, 32, 32), app.url.path());
    x += 32 + 14;

    // The added 1 turns the last point inside the row into its true right edge. For a row from 0
    // with width 800, the chevron starts at 742, the size at 654 and the last use at 510; the name
    // starts at 100 and gets 510 - 22 - 100 = 388. On a narrow row the name's width stops at 0.
    const double chevronLeft = rect.right() + 1 - 14 - 44;
    const double sizeRight = chevronLeft - 8;
    const double sizeLeft = sizeRight - 80;
    const double lastUsedRight = sizeLeft - 14;
    const double lastUsedLeft = lastUsedRight - 130;
    const double nameWidth = std::max(0.0, lastUsedLeft - 8 - 14 - x);

    const QFont nameFont = kit::systemFont(14, FontWeight::semibold);
    painter.setFont(nameFont);
    painter.setPen(white(0.94));
    const QString name = QFontMetrics(nameFont).elidedText(
        kit::nameText(app.displayName), Qt::ElideRight, static_cast<int>(nameWidth));
    painter.drawText(QRectF(x, mid - 19, nameWidth, 20), Qt::AlignLeft | Qt::AlignVCenter, name);

    const RowSubtitle subtitle = rowSubtitle(app);
    double sx = x;
    const double sy = mid + 2;
    // The subtitle may use at most 0.7 of the name's width, 271 of 388, so that a certificate
    // label still finds room after it. The position moves on by the width of the shortened text,
    // not of the full one.
    if (!subtitle.text.empty()) {
        const QFont font = subtitle.monospaced
                               ? kit::systemFont(11, FontWeight::regular, FontDesign::monospaced)
                               : kit::systemFont(11, FontWeight::medium);
        painter.setFont(font);
        // Lifted from a faint 0.42 / 0.45 so the subtitle reads on the navy.
        painter.setPen(white(0.6));
        // The vendor or the bundle identifier, both from disk.
        const QString text = QFontMetrics(font).elidedText(
            kit::nameText(subtitle.text), Qt::ElideRight, static_cast<int>(nameWidth * 0.7));
        painter.drawText(QRectF(sx, sy, nameWidth, 16), Qt::AlignLeft | Qt::AlignVCenter, text);
        sx += QFontMetrics(font).horizontalAdvance(text) + 6;
    }
    // Without a subtitle text, sx is still at the name's left edge, and the dot and label start
    // there.
    if (subtitle.showsCertLabel) {
        painter.setFont(kit::systemFont(11, FontWeight::medium));
        // A dot is thin: it takes the subtitle's lift and more to be seen as much.
        painter.setPen(white(0.78));
        painter.drawText(QRectF(sx, sy, 10, 16), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("\u00B7"));
        sx += QFontMetrics(painter.font()).horizontalAdvance(QStringLiteral("\u00B7")) + 6;
        painter.setFont(kit::systemFont(10, FontWeight::semibold));
        painter.setPen(tintColor(certKindTint(app.certKind)));
        painter.drawText(QRectF(sx, sy, std::max(0.0, x + nameWidth - sx), 16),
                         Qt::AlignLeft | Qt::AlignVCenter, qtText(subtitle.certLabel));
    }

    painter.setFont(kit::systemFont(10, FontWeight::medium));
    painter.setPen(white(0.6));
    painter.drawText(QRectF(lastUsedLeft, mid - 15, 130, 13), Qt::AlignRight | Qt::AlignVCenter,
                     qtText(lastUsedLabelText()));
    painter.setFont(kit::systemFont(12, FontWeight::medium));
    painter.setPen(hasKnownLastUse(app) ? white(0.72) : white(0.6));
    painter.drawText(QRectF(lastUsedLeft, mid - 1, 130, 16), Qt::AlignRight | Qt::AlignVCenter,
                     qtText(lastUsedValueText(app)));

    painter.setFont(kit::systemFont(12, FontWeight::semibold, FontDesign::rounded));
    painter.setPen(white(0.78));
    painter.drawText(QRectF(sizeLeft, mid - 10, 80, 20), Qt::AlignRight | Qt::AlignVCenter,
                     qtText(rowSizeText(app.totalSize(), vm.footprintText(app))));

    // Expansion is looked up by path, the same key toggleRowExpansion() is given on a click.
    const ChevronLook chevron = rowChevron(vm.expandedRows().count(app.url.path()) != 0);
    kit::paintSymbol(painter, chevron.symbol, QRectF(chevronLeft, mid - 22, 44, 44), 12 * 1.4,
                     white(chevron.opacity));
}

// Takes the content rectangle from detailLine(), not the full row. Resolving, empty and hint lines
// draw one text and return; headers and resources go on to the section lookup.
void UninstallListRowDelegate::paintDetail(QPainter& painter, const QRect& line,
                                           const UninstallListEntry& entry) const {
    const ApplicationModel& app = items_.app(entry.app);
    ApplicationsViewModel& vm = items_.viewModel();
    const std::string appPath = app.url.path();
    const bool appSelected = vm.selectedForUninstall().count(appPath) != 0;
    const double mid = line.center().y() + 0.5;
    switch (entry.kind) {
        case Kind::app:
            return;
        case Kind::resolving: {
            // The view sets a turning spinner over the first 16 points.
            painter.setFont(kit::systemFont(11, FontWeight::medium));
            painter.setPen(white(0.6));
            // The text starts 24 in, which leaves 8 between it and the spinner.
            painter.drawText(QRectF(line.left() + 24, line.top(), line.width() - 24, line.height()),
                             Qt::AlignLeft | Qt::AlignVCenter, qtText(resourcesResolvingText()));
            return;
        }
        case Kind::empty:
            painter.setFont(kit::systemFont(12, FontWeight::medium));
            painter.setPen(white(0.6));
            painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, qtText(resourcesEmptyText()));
            return;
        case Kind::hint:
            painter.setFont(kit::systemFont(11, FontWeight::medium));
            painter.setPen(white(0.6));
            painter.drawText(line.adjusted(0, 0, 0, -4), Qt::AlignLeft | Qt::AlignVCenter,
                             qtText(resourcesSelectionHintText()));
            return;
        // Only these two kinds belong to a section, so the lookup by entry.section has to stay
        // behind this switch.
        case Kind::header:
        case Kind::resource:
            break;
    }
    // The groups are dimmed, and take no clicks, until the app is selected.
    painter.setOpacity(appSelected ? 1 : 0.55);
    // The index fits because refresh() replaces the entries and the sections together.
    const ResourceSection& section =
        items_.sections(entry.app)[static_cast<std::size_t>(entry.section)];
    if (entry.kind == Kind::header) {
        // A category's tick is not stored in the entry: the view model works it out from the
        // section's resources for this application.
        const CheckboxLook box =
            categoryCheckbox(vm.resourceCategorySelectionState(section.resources, appPath));
        kit::paintSymbol(painter, box.symbol, QRectF(line.left(), mid - 9, 18, 18), 13 * 1.2,
                         tintColor(box.tint));
        double x = line.left() + 18 + 6;
        const QFont labelFont = kit::systemFont(12, FontWeight::bold);
        painter.setFont(labelFont);
        painter.setPen(white(0.78));
        const QString label = qtText(section.label);
        painter.drawText(QRectF(x, line.top(), line.width(), line.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, label);
        x += QFontMetrics(labelFont).horizontalAdvance(label) + 6;
        painter.setFont(kit::systemFont(11, FontWeight::medium));
        painter.setPen(white(0.6));
        painter.drawText(QRectF(x, line.top(), 80, line.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         qtText(resourceCountText(section.resources.size())));
        painter.setFont(kit::systemFont(11, FontWeight::semibold, FontDesign::rounded));
        painter.setPen(section.totalSize > 0 ? white(0.66) : white(0.6));
        // The size is drawn right-aligned in the same rectangle as the label, so it lines up with
        // the right edge of the resource sizes below.
        painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter,
                         qtText(formatByteCount(section.totalSize)));
        return;
    }
    const AppResource& resource = section.resources[static_cast<std::size_t>(entry.resource)];
    const bool selected = vm.isResourceSelected(resource.url.path(), appPath);
    // Resources are indented 8 under their header.
    const QRect row = line.adjusted(8, 0, 0, 0);
    const CheckboxLook box = resourceCheckbox(selected);
    kit::paintSymbol(painter, box.symbol, QRectF(row.left(), mid - 9, 18, 18), 12 * 1.2,
                     tintColor(box.tint));
    double x = row.left() + 18 + 6;
    // With no icon to draw, the 16 wide slot stays empty and x still moves on, so the paths stay
    // in one column.
    if (const auto icon = platform::qt::IconCache::shared().icon(
            platform::qt::IconRequest::file(resource.url.path()))) {
        icon->paint(&painter, QRect(static_cast<int>(x), static_cast<int>(mid - 8), 16, 16));
    }
    x += 16 + 6;
    // The size column is 80 wide. In a row of width 800 the content ends at 724, the size starts
    // at 644 and the path at 130, which leaves the path 644 - 8 - 130 = 506.
    const double sizeLeft = row.right() + 1 - 80;
    const double pathWidth = std::max(0.0, sizeLeft - 8 - x);
    QFont pathFont = kit::systemFont(11, FontWeight::regular, FontDesign::monospaced);
    pathFont.setStrikeOut(!selected);
    painter.setFont(pathFont);
    // Struck through, not faint, says a path is kept: it must still read on the navy where
    // the field glows brightest behind it, thin monospaced strokes and all.
    painter.setPen(selected ? white(0.78) : white(0.66));
    painter.drawText(QRectF(x, row.top(), pathWidth, row.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     kit::elidedMiddle(kit::nameText(resource.url.path()), pathFont,
                                       static_cast<int>(pathWidth)));
    painter.setFont(kit::systemFont(11, FontWeight::medium, FontDesign::rounded));
    painter.setPen(selected && resource.size > 0 ? white(0.66) : white(0.6));
    painter.drawText(QRectF(sizeLeft, row.top(), 80, row.height()),
                     Qt::AlignRight | Qt::AlignVCenter, qtText(resourceSizeText(resource)));
}

// Gives the help text for a line, or an empty string for one that has none, which viewportEvent()
// reads as "show no tip".
QString UninstallListRowDelegate::toolTip(const QModelIndex& index) const {
    const UninstallListEntry& entry = items_.entry(index.row());
    const ApplicationModel& app = items_.app(entry.app);
    ApplicationsViewModel& vm = items_.viewModel();
    const std::string appPath = app.url.path();
    // Until the application is selected, its headers and resources get the help for an unticked
    // box, whatever their own state.
    if (vm.selectedForUninstall().count(appPath) == 0 &&
        (entry.kind == Kind::header || entry.kind == Kind::resource)) {
        return kit::plainToolTip(qtText(entry.kind == Kind::header
                                            ? categoryHelpText(UninstallSelectionState::unselected)
                                            : resourceHelpText(false)));
    }
    // A negative section marks an entry outside any section. The pointer is then null, so only the
    // header and resource cases below may use it.
    const ResourceSection* section =
        entry.section >= 0 ? &items_.sections(entry.app)[static_cast<std::size_t>(entry.section)]
                           : nullptr;
    switch (entry.kind) {
        case Kind::header:
            return kit::plainToolTip(qtText(
                categoryHelpText(vm.resourceCategorySelectionState(section->resources, appPath))));
        case Kind::resource: {
            const AppResource& resource =
                section->resources[static_cast<std::size_t>(entry.resource)];
            // The second line gives the full path, because the row may have cut out its middle.
            return kit::plainToolTip(
                qtText(resourceHelpText(vm.isResourceSelected(resource.url.path(), appPath))) +
                QStringLiteral("\n") + kit::nameText(resource.url.path()));
        }
        case Kind::app:
            return kit::plainToolTip(kit::nameText(app.url.path()));
        default:
            return {};
    }
}

// ---- View ---------------------------------------------------------------------------------

UninstallListView::UninstallListView(ApplicationsViewModel& viewModel, QWidget* parent)
    : QListView(parent) {
    // Both objects are children of the view and are deleted with it. The model fills itself while
    // being built, before the view listens to it, hence the explicit placeSpinners() at the end.
    items_ = new UninstallListItems(viewModel, this);
    delegate_ = new UninstallListRowDelegate(*items_, this);
    setModel(items_);
    setItemDelegate(delegate_);
    setObjectName(QStringLiteral("uninstallList"));
    setFrameShape(QFrame::NoFrame);
    // Rows differ in height, and with uniform sizes Qt would use the first row's height for all of
    // them.
    setUniformItemSizes(false);
    // Without tracking, move events come only while a button is held, and the hover shade would
    // not follow the pointer.
    setMouseTracking(true);
    // Ticks belong to the view model, so Qt's own selection is off. The current index still works
    // and carries the keyboard handling.
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    setFocusPolicy(Qt::StrongFocus);
    // Spinners are widgets over the painted rows, so they have to be moved after a reset, a change
    // of looks or a scroll. These connections come after setModel(), so the view has handled a
    // model signal before its rows are measured here.
    connect(items_, &QAbstractItemModel::modelReset, this, [this] { placeSpinners(); });
    connect(items_, &QAbstractItemModel::dataChanged, this, [this] { placeSpinners(); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeSpinners(); });
    placeSpinners();
}

void UninstallListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    placeSpinners();
}

// Puts a spinner on each resolving line in sight, reusing those made earlier. The list lays out
// its rows lazily, so the pending layout is run first; otherwise the rectangles read below could
// be from before the change.
void UninstallListView::placeSpinners() {
    executeDelayedItemsLayout();
    std::size_t used = 0;
    const int bottom = viewport()->height();
    // Starts at the row at the viewport's top, or at row 0 when no row lies there, and stops at
    // the first row below the bottom edge, so rows out of sight need no spinner.
    const QModelIndex top = indexAt(QPoint(1, 1));
    for (int row = top.isValid() ? top.row() : 0; row < items_->rowCount(); ++row) {
        const QRect rect = lineRect(row);
        if (rect.top() >= bottom)
            break;
        if (items_->entry(row).kind != Kind::resolving)
            continue;
        // The pool grows only when the lines in sight need more spinners than it holds. The
        // viewport is their parent and deletes them.
        if (used == spinners_.size())
            spinners_.push_back(new kit::Spinner(viewport()));
        kit::Spinner* spinner = spinners_[used++];
        const QRect line = detailLine(*items_, row, rect);
        spinner->move(line.left(), line.center().y() - spinner->height() / 2 + 1);
        spinner->show();
    }
    // Leftover spinners are hidden, not deleted, and wait for the next resolving line.
    for (std::size_t i = used; i < spinners_.size(); ++i)
        spinners_[i]->hide();
}

std::vector<kit::Spinner*> UninstallListView::shownSpinners() const {
    std::vector<kit::Spinner*> shown;
    for (kit::Spinner* spinner : spinners_)
        if (!spinner->isHidden())
            shown.push_back(spinner);
    return shown;
}

QRect UninstallListView::lineRect(int row) const {
    return visualRect(items_->index(row));
}

// Takes the same path as a mouse press; inLine is measured from the row's top left corner.
void UninstallListView::clickLine(int row, QPoint inLine) {
    activate(row, inLine);
}

void UninstallListView::activate(int row, QPoint inLine) {
    if (row < 0 || row >= items_->rowCount())
        return;
    // Entry and application are copied because a toggle can lead to refresh(), which replaces the
    // entries while this method is still running.
    const UninstallListEntry entry = items_->entry(row);
    ApplicationsViewModel& vm = items_->viewModel();
    const ApplicationModel app = items_->app(entry.app);
    switch (entry.kind) {
        case Kind::app:
            // On an application row the horizontal position alone decides between expanding and
            // ticking.
            if (uninstallRowHit(inLine.x(), lineRect(row).width()) == UninstallRowHit::expand)
                vm.toggleRowExpansion(app.url.path());
            else
                vm.toggleAppSelection(app);
            return;
        case Kind::header:
            // Parts of an application that is not selected ignore clicks, in line with their
            // dimmed look.
            if (vm.selectedForUninstall().count(app.url.path()) != 0)
                vm.toggleResourceCategory(
                    items_->sections(entry.app)[static_cast<std::size_t>(entry.section)].resources,
                    app);
            return;
        case Kind::resource:
            if (vm.selectedForUninstall().count(app.url.path()) != 0) {
                const auto& section =
                    items_->sections(entry.app)[static_cast<std::size_t>(entry.section)];
                vm.toggleResourceSelection(
                    section.resources[static_cast<std::size_t>(entry.resource)].url.path(), app);
            }
            return;
        // Resolving, empty and hint lines have nothing to toggle.
        default:
            return;
    }
}

void UninstallListView::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid()) {
        // The clicked line becomes the current one, so the keyboard carries on from there. The
        // action follows on the press, not the release, and the base class does not see the event.
        setCurrentIndex(index);
        activate(index.row(), event->position().toPoint() - lineRect(index.row()).topLeft());
        return;
    }
    QListView::mousePressEvent(event);
}

void UninstallListView::mouseMoveEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    // -1 matches no row and clears the shade. The whole viewport is repainted because both the row
    // left behind and the newly hovered one change.
    delegate_->setHoveredRow(index.isValid() ? index.row() : -1);
    viewport()->update();
    QListView::mouseMoveEvent(event);
}

void UninstallListView::leaveEvent(QEvent* event) {
    delegate_->setHoveredRow(-1);
    viewport()->update();
    QListView::leaveEvent(event);
}

void UninstallListView::keyPressEvent(QKeyEvent* event) {
    // Space ticks the current line; Right and Left open and close an application.
    const QModelIndex current = currentIndex();
    // Application rows and detail lines are handled apart: the arrows act only on an application,
    // while Space works on both.
    if (current.isValid() && items_->entry(current.row()).kind == Kind::app) {
        const ApplicationModel app = items_->app(items_->entry(current.row()).app);
        ApplicationsViewModel& vm = items_->viewModel();
        const bool expanded = vm.expandedRows().count(app.url.path()) != 0;
        if (event->key() == Qt::Key_Space) {
            vm.toggleAppSelection(app);
            return;
        }
        // An arrow counts only when it would change something. Right on an open application or
        // Left on a closed one falls through to the list's own handling.
        if ((event->key() == Qt::Key_Right && !expanded) ||
            (event->key() == Qt::Key_Left && expanded)) {
            vm.toggleRowExpansion(app.url.path());
            return;
        }
    } else if (current.isValid() && event->key() == Qt::Key_Space) {
        // Headers and resources ignore the position, so any point will do; activate() still checks
        // that the application is selected.
        activate(current.row(), QPoint(kDetailInset + 10, 0));
        return;
    }
    QListView::keyPressEvent(event);
}

bool UninstallListView::viewportEvent(QEvent* event) {
    // The tip comes from the delegate's own toolTip(), not from the model, so the event is handled
    // here. With no row or no text, a tip still showing is hidden, and either way the event goes
    // no further.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        if (index.isValid()) {
            const QString tip = delegate_->toolTip(index);
            if (!tip.isEmpty()) {
                QToolTip::showText(help->globalPos(), tip, viewport());
                return true;
            }
        }
        QToolTip::hideText();
        return true;
    }
    return QListView::viewportEvent(event);
}

}  // namespace brivane::apps_ui
