/*
 * Computes where each part of a findings row lies, and draws, hit-tests and explains the row from
 * that one layout. fileDetailRowLayout turns a node, its depth and a rectangle into parts, and
 * painting, clicks and tool tips each call it afresh instead of sharing a stored copy, so a part
 * is hit where it was drawn as long as all three pass the same rectangle and level. The delegate
 * finds the node for an index, feeds these functions from the view's events and turns a click into
 * a signal; it changes neither the selection nor the expansion itself.
 */
#include "junk/ui/file_detail_row.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QTreeView>
#include <algorithm>

#include "app/core/scan_detail_vocabulary.h"
#include "app/core/theme_color.h"
#include "app/kit/disk_text.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/painting.h"
#include "app/kit/symbols.h"
#include "junk/ui/adaptive_junk_checkbox.h"
#include "platform/text/localization.h"
#include "platform/text/text.h"
#include "scan/byte_count_format.h"

namespace brivane::junk::ui {

namespace {

using kit::qtText;
using kit::white;

constexpr double kPaddingX = 24;
constexpr double kSpacing = 12;
constexpr double kControl = 30;
// The room a leaf keeps where a folder has its 30 wide chevron, so a leaf's size ends 14 further
// right than a folder's.
constexpr double kLeafGap = 16;
constexpr char kBadgeHex[] = "F5A623";

QFont nameFont() {
    return kit::systemFont(13, FontWeight::medium);
}
QFont sizeFont() {
    return kit::systemFont(12, FontWeight::regular);
}
QFont badgeFont() {
    return kit::systemFont(10, FontWeight::semibold);
}

// The widths are the left inset, the symbol box, the gap, the text and the right inset: a text 60
// wide gives 86. paintBadge places the symbol and the text by the same 7, 9 and 3, so the two must
// change together.
QSizeF badgeSize(const QString& text) {
    const QFontMetricsF metrics(badgeFont());
    return {7 + 9 + 3 + metrics.horizontalAdvance(text) + 7, metrics.height() + 4};
}

void paintBadge(QPainter& painter, const QRectF& rect, std::string_view symbol,
                const QString& text) {
    // The layout leaves the rectangle empty for a badge the node does not have, so callers can
    // paint both badges without asking.
    if (rect.isEmpty()) {
        return;
    }
    const QColor amber = kit::hexColor(kBadgeHex);
    painter.fillPath(kit::continuousRoundedRect(rect, rect.height() / 2),
                     kit::hexColor(kBadgeHex, 0.14));
    const QRectF symbolBox(rect.left() + 7, rect.top(), 9, rect.height());
    kit::paintSymbol(painter, symbol, symbolBox, 10, QBrush(amber));
    painter.setFont(badgeFont());
    painter.setPen(amber);
    // The text's box is as wide as the whole badge and so reaches past its right edge; as the text
    // is left aligned, this does not move it but keeps rounding from clipping its end.
    painter.drawText(QRectF(symbolBox.right() + 3, rect.top(), rect.width(), rect.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text);
}

}  // namespace

bool isExpandableFileRow(const ScanNode& node) {
    return node.children() && !node.children()->empty();
}

// A node without a classification gets no badge; data derived from the user's own counts the same
// as the data itself.
bool showsPersonalDataBadge(const ScanNode& node) {
    if (!node.classification()) {
        return false;
    }
    const auto kind = node.classification()->contentClass;
    return kind == RemovalContentClass::userData || kind == RemovalContentClass::userDataDerived;
}

QString adminRequiredBadgeText() {
    return qtText(platform::L("scan.detail.permission.admin_required", "Admin Required"));
}

QString adminRequiredBadgeToolTip() {
    // Keep saying that the current cleanup flow cannot remove root-owned items yet.
    return qtText(
        platform::L("scan.detail.permission.admin_required.help",
                    "This item is owned by root. The current cleanup flow cannot remove it yet; a "
                    "privileged administrator flow is planned."));
}

QString personalDataBadgeText() {
    return qtText(platform::L("junk.item.caution.personal_data", "Personal Data"));
}

QString personalDataBadgeToolTip() {
    return qtText(platform::L(
        "scan.detail.personal_data.help",
        "This is your personal data (such as mail attachments or document versions). Brivane "
        "never auto-selects it for permanent deletion \u2014 only check it manually if you are "
        "sure."));
}

// Works inwards from both ends: check box and icon from the left, chevron and size from the right,
// and the name gets what the badges leave between them. The strings it measured travel in the
// result, so the painter draws exactly the text the rectangles were made for.
FileDetailRowParts fileDetailRowLayout(const ScanNode& node, int level, const QRectF& rect) {
    FileDetailRowParts parts;
    parts.line = rect;
    const double centre = rect.center().y();
    const double left = rect.left() + kPaddingX;
    const double right = rect.right() - kPaddingX;
    const auto control = [centre](double x, double width) {
        return QRectF(x, centre - kControl / 2, width, kControl);
    };
    // A negative level counts as 0. With the row at 0 and level 2 the check box starts at 24 + 48
    // + 12 = 84 and the icon at 84 + 30 + 12 = 126.
    parts.checkbox = control(left + std::max(level, 0) * kFileDetailRowIndent + kSpacing, kControl);
    parts.icon = control(parts.checkbox.right() + kSpacing, kControl);

    const bool expandable = isExpandableFileRow(node);
    const double trailing = expandable ? kControl : kLeafGap;
    if (expandable) {
        parts.chevron = control(right - kControl, kControl);
    }
    parts.sizeText = qtText(formatByteCount(node.totalSize()));
    const QFontMetricsF sizeMetrics(sizeFont());
    const double sizeWidth = sizeMetrics.horizontalAdvance(parts.sizeText);
    // In a row 600 wide the right limit is 576, so the size ends at 534 for a folder and at 548
    // for a leaf.
    const double sizeRight = right - trailing - kSpacing;
    parts.size = QRectF(sizeRight - sizeWidth, centre - sizeMetrics.height() / 2, sizeWidth,
                        sizeMetrics.height());

    const bool admin = node.requiresPrivilegedRemoval();
    const bool personal = showsPersonalDataBadge(node);
    const QSizeF adminSize = admin ? badgeSize(adminRequiredBadgeText()) : QSizeF();
    const QSizeF personalSize = personal ? badgeSize(personalDataBadgeText()) : QSizeF();
    // Each badge brings the gap before it, so a row without badges reserves nothing.
    const double badges = (admin ? kSpacing + adminSize.width() : 0) +
                          (personal ? kSpacing + personalSize.width() : 0);
    // The spacer between the name's group and the size keeps the stack's spacing on both
    // sides.
    const double nameLeft = parts.icon.right() + kSpacing;
    // For a leaf at level 0 in a row 600 wide, with a size text 50 wide, the size starts at 498
    // and the name at 120, which leaves 498 - 24 - 120 = 354; a badge 90 wide takes 102 of that.
    // The floor of 0 keeps a narrow row from giving the name a negative width.
    const double available = std::max(0.0, parts.size.left() - 2 * kSpacing - badges - nameLeft);
    const QFont font = nameFont();
    const QFontMetricsF nameMetrics(font);
    const QString name = kit::nameText(node.name());
    const double natural = nameMetrics.horizontalAdvance(name);
    parts.shownName =
        natural <= available ? name : kit::elidedMiddle(name, font, static_cast<int>(available));
    // A short name takes just its own width, so the badges follow right behind it instead of
    // lining up at the size column.
    const double nameWidth = std::min(natural, available);
    parts.name =
        QRectF(nameLeft, centre - nameMetrics.height() / 2, nameWidth, nameMetrics.height());
    // x is the right end of what has been placed so far, so the personal badge follows the admin
    // badge when there is one and the name otherwise.
    double x = parts.name.right();
    if (admin) {
        parts.adminBadge = QRectF(x + kSpacing, centre - adminSize.height() / 2, adminSize.width(),
                                  adminSize.height());
        x = parts.adminBadge.right();
    }
    if (personal) {
        parts.personalBadge = QRectF(x + kSpacing, centre - personalSize.height() / 2,
                                     personalSize.width(), personalSize.height());
    }
    return parts;
}

// The check box and the chevron lie on the line, so they are tested before it; the other way round
// the line would take their clicks.
FileDetailRowHit fileDetailRowHit(const FileDetailRowParts& parts, QPointF point) {
    if (parts.checkbox.contains(point))
        return FileDetailRowHit::checkbox;
    if (!parts.chevron.isEmpty() && parts.chevron.contains(point))
        return FileDetailRowHit::chevron;
    if (parts.line.contains(point))
        return FileDetailRowHit::line;
    return FileDetailRowHit::none;
}

FileDetailRowAction fileDetailRowAction(const ScanNode& node, FileDetailRowHit hit) {
    switch (hit) {
        case FileDetailRowHit::none:
            return FileDetailRowAction::none;
        case FileDetailRowHit::checkbox:
            return FileDetailRowAction::toggleSelection;
        // Reached for folders alone when the hit comes from this node's own parts, since a leaf's
        // chevron rectangle is empty.
        case FileDetailRowHit::chevron:
            return FileDetailRowAction::toggleExpansion;
        case FileDetailRowHit::line:
            return isExpandableFileRow(node) ? FileDetailRowAction::toggleExpansion
                                             : FileDetailRowAction::toggleSelection;
    }
    return FileDetailRowAction::none;
}

QString fileDetailRowToolTip(const FileDetailRowParts& parts, QPointF point) {
    if (!parts.adminBadge.isEmpty() && parts.adminBadge.contains(point))
        return adminRequiredBadgeToolTip();
    if (!parts.personalBadge.isEmpty() && parts.personalBadge.contains(point))
        return personalDataBadgeToolTip();
    return {};
}

void paintFileDetailRow(QPainter& painter, const QRectF& rect, const ScanNode& node, int level,
                        const FileDetailRowLook& look) {
    const FileDetailRowParts parts = fileDetailRowLayout(node, level, rect);
    // The painter is shared with the view and the rows after this one, so its font, pen and render
    // hints are put back at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn first, so the highlight lies behind all the parts; its inset keeps it off the row's
    // edges.
    if (look.current) {
        painter.fillPath(kit::continuousRoundedRect(rect.adjusted(8, 1, -8, -1), 10), white(0.06));
    }
    paintAdaptiveJunkCheckbox(painter, parts.checkbox, node.selectionState());

    painter.fillPath(kit::continuousRoundedRect(parts.icon, 8), white(0.12));
    kit::strokeContinuousOutline(painter, parts.icon, 8, QBrush(white(0.1)));
    const std::string symbol = brivane::fileRowIconName(node.name());
    QColor glow = look.themeColor;
    glow.setAlphaF(0.35f);
    // The glow goes down before the symbol, which then covers its middle.
    kit::paintShadow(painter, kit::symbolPath(symbol, 15, parts.icon), glow, 6, QPointF(0, 2));
    kit::paintSymbol(painter, symbol, parts.icon, 15, QBrush(white(0.94)));

    painter.setFont(nameFont());
    painter.setPen(kit::toQColor(primaryTextColor()));
    // Text is clipped to its box, so one unit more than the measured width keeps rounding from
    // cutting the last glyph.
    painter.drawText(parts.name.adjusted(0, 0, 1, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     parts.shownName);
    paintBadge(painter, parts.adminBadge, "lock.fill", adminRequiredBadgeText());
    paintBadge(painter, parts.personalBadge, "person.crop.circle.badge.exclamationmark",
               personalDataBadgeText());

    painter.setFont(sizeFont());
    painter.setPen(kit::toQColor(secondaryTextColor()));
    painter.drawText(parts.size.adjusted(-1, 0, 1, 0), Qt::AlignRight | Qt::AlignVCenter,
                     parts.sizeText);
    if (!parts.chevron.isEmpty()) {
        kit::paintSymbol(painter, look.expanded ? "chevron.down" : "chevron.right", parts.chevron,
                         12, QBrush(kit::toQColor(secondaryTextColor())));
    }
    painter.restore();
}

FileDetailRowDelegate::FileDetailRowDelegate(
    std::function<const ScanNode*(const QModelIndex&)> nodeAt, QColor themeColor, QObject* parent)
    : QStyledItemDelegate(parent), nodeAt_(std::move(nodeAt)), themeColor_(themeColor) {}

int FileDetailRowDelegate::levelOf(const QModelIndex& index) {
    int level = 0;
    // Counts the valid parents: a top item is at 0, its grandchild at 2. The count runs to the
    // model's root, whatever root index a view may show.
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) {
        ++level;
    }
    return level;
}

void FileDetailRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    const ScanNode* node = nodeAt_(index);
    if (node == nullptr) {
        return;
    }
    FileDetailRowLook look;
    look.themeColor = themeColor_;
    const auto* tree = qobject_cast<const QTreeView*>(option.widget);
    // A view that is not a tree, or no view at all, gives a null cast and the row shows the closed
    // chevron.
    look.expanded = tree != nullptr && tree->isExpanded(index);
    // The view's own focus is asked for as well, so the highlight is gone while the keyboard is
    // elsewhere.
    look.current = (option.state & QStyle::State_HasFocus) && option.widget != nullptr &&
                   option.widget->hasFocus();
    paintFileDetailRow(*painter, QRectF(option.rect), *node, levelOf(index), look);
}

QSize FileDetailRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                      const QModelIndex&) const {
    return {option.rect.width(), static_cast<int>(kFileDetailRowHeight)};
}

bool FileDetailRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                      const QStyleOptionViewItem& option,
                                      const QModelIndex& index) {
    const ScanNode* node = nodeAt_(index);
    if (event->type() != QEvent::ToolTip || node == nullptr) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    // Built from the option's rectangle as in paint, and the event's position is in the same
    // viewport coordinates, so the tip's area is the drawn badge.
    const auto parts = fileDetailRowLayout(*node, levelOf(index), QRectF(option.rect));
    const QString tip = fileDetailRowToolTip(parts, event->pos());
    if (tip.isEmpty()) {
        // Without this, a tip opened over a badge could stay up after the pointer has moved to
        // another part of the row.
        QToolTip::hideText();
    } else {
        QToolTip::showText(event->globalPos(), kit::plainToolTip(tip), view);
    }
    return true;
}

bool FileDetailRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*,
                                        const QStyleOptionViewItem& option,
                                        const QModelIndex& index) {
    if (event->type() != QEvent::MouseButtonRelease) {
        // The press and the double click stay with the view (current row, no editing).
        return event->type() == QEvent::MouseButtonDblClick;
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const ScanNode* node = nodeAt_(index);
    // Other buttons are left to the view, and an index without a node has no parts to hit.
    if (mouse->button() != Qt::LeftButton || node == nullptr) {
        return false;
    }
    const auto parts = fileDetailRowLayout(*node, levelOf(index), QRectF(option.rect));
    switch (fileDetailRowAction(*node, fileDetailRowHit(parts, mouse->position()))) {
        case FileDetailRowAction::toggleSelection:
            emit selectionToggleRequested(index);
            return true;
        case FileDetailRowAction::toggleExpansion:
            emit expansionToggleRequested(index);
            return true;
        case FileDetailRowAction::none:
            return false;
    }
    return false;
}

}  // namespace brivane::junk::ui
