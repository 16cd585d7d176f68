/*
 * Shows the view model's selected scope as a capsule button and offers other scopes in a popup
 * menu. Menu items and the folder chooser do no more than call setSelectedScope; when the view
 * model signals a scope change, the button rebuilds its menu, asks for a new size and repaints.
 * The button keeps no copy of the scope, so sizeHint, paintEvent and the menu all read it from the
 * view model. The size policy is fixed to the hint, so sizeHint and paintEvent must add up the
 * same constants and the same font.
 */
#include "clutter/ui/clutter_scope_picker.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>

#include "app/kit/disk_text.h"
#include "app/kit/focus_ring.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/painting.h"
#include "app/kit/symbols.h"
#include "clutter/ui/clutter_screen_rules.h"
#include "platform/text/localization.h"

namespace brivane::clutter_ui {

namespace {

constexpr double kSpacing = 10;
constexpr double kPaddingX = 16;
constexpr double kPaddingY = 9;
constexpr double kSymbolSize = 15;
constexpr double kChevronSize = 11;

// Measured in sizeHint and drawn in paintEvent: a font changed in one place alone would leave the
// name too wide or too narrow for the capsule.
QFont nameFont() {
    return kit::systemFont(15, FontWeight::medium);
}

}  // namespace

QIcon symbolIcon(std::string_view symbol, const QColor& color) {
    QPixmap pixmap(32, 32);
    // A new pixmap holds undefined pixels, so it is cleared before the symbol is drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    kit::paintSymbol(painter, symbol, QRectF(0, 0, 32, 32), 26, color);
    return QIcon(pixmap);
}

ClutterScopePicker::ClutterScopePicker(std::shared_ptr<ClutterViewModel> viewModel,
                                       std::shared_ptr<FolderPicker> folders, QWidget* parent)
    : QToolButton(parent),
      viewModel_(std::move(viewModel)),
      folders_(std::move(folders)),
      menu_(new QMenu(this)) {
    setObjectName(QStringLiteral("clutterScopePicker"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    menu_->setObjectName(QStringLiteral("clutterScopeMenu"));
    rebuildMenu();
    // Popped up, not run in a loop of its own: the window goes on while it shows.
    connect(this, &QToolButton::clicked, this, [this] { openMenu(); });
    connection_ = viewModel_->changed.connect([this](ClutterViewModel::Property property) {
        if (property == ClutterViewModel::Property::selectedScope ||
            property == ClutterViewModel::Property::all) {
            // The checkmark is part of the menu's entries, so a new selection means making them
            // again.
            rebuildMenu();
            updateGeometry();
            adjustSize();  // a layout, when there is one, places it again
            update();
        }
    });
}

void ClutterScopePicker::rebuildMenu() {
    // The menu owns the actions it made and deletes them here, and their connections go with them,
    // so rebuilding does not pile up handlers.
    menu_->clear();
    for (const ScopeMenuEntry& entry : scopeMenuEntries(viewModel_->selectedScope())) {
        // A folder's name is the disk's text: shown as it is, its "&" kept.
        QAction* action = menu_->addAction(symbolIcon(entry.symbol, kit::white(0.92)),
                                           kit::actionText(kit::nameText(entry.title)));
        // Copied for the handler, which runs long after the list of entries this loop reads is
        // gone.
        const ClutterScanScope scope = entry.scope;
        connect(action, &QAction::triggered, this,
                [this, scope] { viewModel_->setSelectedScope(scope); });
    }
    menu_->addSeparator();
    QAction* other = menu_->addAction(
        symbolIcon("folder.badge.plus", kit::white(0.92)),
        kit::qtText(platform::L("clutter.scope.choose_other", "Choose Another Folder...")));
    connect(other, &QAction::triggered, this, [this] {
        // The menu closes first; the panel opens on a later turn of the loop.
        QTimer::singleShot(0, this, [this] { chooseOtherFolder(); });
    });
}

void ClutterScopePicker::openMenu() {
    // The popup takes screen coordinates: its top left corner goes 6 pixels under the button's
    // bottom left corner.
    menu_->popup(mapToGlobal(QPoint(0, height() + 6)));
}

void ClutterScopePicker::chooseOtherFolder() {
    // The answer may come after this widget is gone, so the callback holds a guarded pointer
    // instead of "this".
    QPointer<ClutterScopePicker> self(this);
    folders_->chooseFolder(window(), [self](std::optional<std::string> path) {
        // No path, or an empty one, leaves the scope as it was.
        if (self == nullptr || !path || path->empty())
            return;
        self->viewModel_->setSelectedScope(
            ClutterScanScope{platform::FileURL(platform::standardizePath(*path)), true});
    });
}

// Adds up what paintEvent lays out from left to right. A name 100 wide gives 32 + 19 + 10 + 100 +
// 10 + 11 = 182. The height is 18 plus the taller of the text and the 18 pixel minimum. Both are
// rounded up so that a fraction of a pixel never cuts the name.
QSize ClutterScopePicker::sizeHint() const {
    const QFontMetricsF metrics(nameFont());
    const double name =
        metrics.horizontalAdvance(kit::nameText(viewModel_->selectedScope().displayName()));
    const double width =
        kPaddingX * 2 + kSymbolSize + 4 + kSpacing + name + kSpacing + kChevronSize;
    const double height = kPaddingY * 2 + std::max(metrics.height(), kSymbolSize + 3);
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

void ClutterScopePicker::resizeEvent(QResizeEvent* event) {
    QToolButton::resizeEvent(event);
    // Half the height as radius matches the painted capsule; it depends on the size, so it is set
    // again on each resize.
    kit::setFocusRingShape(this, QRectF(rect()), height() / 2.0);
}

void ClutterScopePicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath capsule = kit::continuousRoundedRect(box, box.height() / 2);
    kit::paintMaterial(painter, capsule, Material::ultraThin);
    painter.fillPath(capsule, QColor(0, 0, 0, static_cast<int>(255 * 0.18)));
    kit::strokeContinuousOutline(painter, box, box.height() / 2, kit::white(0.2));
    // Set after the capsule is painted, so a press dims the symbol, name and chevron but not the
    // background.
    if (isDown())
        painter.setOpacity(kPressedOpacity);

    const ClutterScanScope& scope = viewModel_->selectedScope();
    double x = kPaddingX;
    const double mid = height() / 2.0;
    const double symbolBox = kSymbolSize + 4;
    kit::paintSymbol(painter, scope.symbolName(),
                     QRectF(x, mid - symbolBox / 2, symbolBox, symbolBox), kSymbolSize,
                     kit::white(0.92));
    x += symbolBox + kSpacing;
    painter.setFont(nameFont());
    painter.setPen(kit::white(0.92));
    const QString name = kit::nameText(scope.displayName());
    const double nameWidth = QFontMetricsF(nameFont()).horizontalAdvance(name);
    // The spare pixel keeps rounding from clipping the last letter; x moves on by the measured
    // width alone, as sizeHint counts it.
    painter.drawText(QRectF(x, 0, nameWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, name);
    x += nameWidth + kSpacing;
    kit::paintSymbol(painter, "chevron.down",
                     QRectF(x, mid - kChevronSize / 2, kChevronSize, kChevronSize), kChevronSize,
                     kit::white(0.6));
}

}  // namespace brivane::clutter_ui
