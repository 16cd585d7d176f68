/*
 * Builds the junk manager page and keeps it in step with its controller and the shared model.
 * Header, panes and footer hand the user's input to the controller and then re-read what they show
 * from it. A model change runs sync(), which sets the category before refreshing the page and its
 * cards; the controller's own change signal skips the category step, and selection changes take a
 * lighter, queued path. Cards live in four slots over the page, and syncCards() compares a short
 * key or flag per slot with the last one, so a card is replaced when that differs and otherwise
 * left standing.
 */
#include "junk/ui/manager/junk_manager_view.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QShowEvent>
#include <vector>

#include "app/core/manager_style.h"
#include "app/kit/disk_text.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/manager_menu_button.h"
#include "app/kit/manager_search_field.h"
#include "app/kit/overlay_host.h"
#include "app/kit/painting.h"
#include "junk/ui/cards/junk_card_parts.h"
#include "junk/ui/cards/junk_file_removal_cards.h"
#include "junk/ui/cards/junk_scoped_removal_card.h"
#include "junk/ui/cards/simulator_runtime_removal_cards.h"
#include "junk/ui/cards/universal_binary_progress_cards.h"
#include "junk/ui/cards/universal_binary_recovery_card.h"
#include "junk/ui/cards/universal_binary_removal_result_card.h"
#include "junk/ui/cards/universal_binary_restore_message_card.h"
#include "junk/ui/cards/universal_binary_safe_removal_card.h"
#include "junk/ui/junk_shared_widgets.h"
#include "junk/ui/junk_visual_kit.h"
#include "junk/ui/manager/junk_manager_panes.h"
#include "junk/ui/manager/junk_manager_widgets.h"
#include "platform/text/localization.h"
#include "scan/execution_mode.h"

namespace brivane::junk::ui {

using kit::qtText;
using kit::white;
using Category = JunkCleanupManagerCategory;

namespace {

// The removal card, the two lower layers, and the risky confirmation above them all.
constexpr int kCardLayer = 1;
// Index 0 is the universal binary slot and index 1 the simulator runtime slot, matching lower_ and
// lowerKeys_. The binary slot shares layer 1 with the main card: syncCards() fills the lower slots
// just when the overlay holds JunkManagerLowerLayers, and makeCard() returns null for that case,
// so the two do not compete for the layer.
constexpr int kLowerLayers[2] = {1, 2};
constexpr int kRiskyLayer = 3;

// What tells one moment of a run's progress from the next.
std::string progressKey(int total, int completed, const std::string& activeName) {
    // The leading colon closes off the kind that callers put in front: kind 5 with total 12,
    // completed 3 and name Foo gives "5:12/3/Foo". A search for the prefix "5:" then cannot match
    // a kind such as 51. The name comes last, so a slash inside it does not blur the two numbers.
    std::string key = ":";
    key += std::to_string(total);
    key += '/';
    key += std::to_string(completed);
    key += '/';
    key += activeName;
    return key;
}

// The panes' translucent material, under every edge.
class PaneRow final : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    // A parent paints before its children, so the material ends up beneath the panes and dividers
    // laid out in this row.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QPainterPath shape;
        shape.addRect(QRectF(rect()));
        kit::paintMaterial(painter, shape, Material::ultraThin, 0.3);
    }
};

// Black at 0.22 under a 1-point line of white 0.06, and the legible floor under the
// selection summary: black at 0.22 still lets a light glow show through as light as it.
class FooterBar final : public QWidget {
  public:
    using QWidget::QWidget;
    // The bar keeps plain pointers and reads them on every paint. The labels passed in are its own
    // children, so they live as long as it can paint.
    void setTexts(std::vector<QWidget*> texts) { texts_ = std::move(texts); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.22f));
        painter.fillRect(QRect(0, 0, width(), 1), white(0.06));
        // Starts as a null rectangle and grows to the union of the visible labels, whose geometry
        // is already in this bar's coordinates. A hidden label keeps its last geometry, so
        // counting it would stretch the floor under blank space.
        QRect summary;
        for (const QWidget* text : texts_) {
            if (text->isVisible())
                summary |= text->geometry();
        }
        if (!summary.isEmpty())
            kit::paintTextFloor(painter, QRectF(summary));
    }

  private:
    std::vector<QWidget*> texts_;
};

}  // namespace

// The order matters: the controller comes first because the panes take a reference to it, the
// signals are connected once the widgets their handlers touch exist, and the closing sync() fills
// in the texts that were created empty.
JunkCleanupManagerView::JunkCleanupManagerView(std::shared_ptr<JunkCleanupViewModel> model,
                                               JunkManagerOptions options,
                                               JunkManagerController::Perform perform,
                                               QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    setObjectName(QStringLiteral("junkManager"));
    setAttribute(Qt::WA_TranslucentBackground);
    const Category category = model_->managerCategory().value_or(Category::systemJunk);
    controller_ = std::make_unique<JunkManagerController>(model_, std::move(options), category,
                                                          std::move(perform));
    // The options parameter has been moved from by now, so the flags are read back from the
    // controller's copy.
    const JunkManagerOptions& shown = controller_->options();

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    // Header.
    auto* header = new QWidget(this);
    header->setFixedHeight(50);
    auto* top = new QHBoxLayout(header);
    top->setContentsMargins(24, 0, 24, 0);
    top->setSpacing(10);
    back_ = new JunkHeaderButton("chevron.left", qtText(platform::L("common.back", "Back")), 14,
                                 white(0.78), header);
    back_->setObjectName(QStringLiteral("backButton"));
    connect(back_, &QAbstractButton::clicked, this, [this] { controller_->back(); });
    top->addWidget(back_);
    top->addStretch(1);
    // Without this option no button is made, which is why refresh() tests diagnostics_ for null
    // before setting its dot.
    if (shown.showsDiagnosticsEntry) {
        diagnostics_ = new JunkHeaderButton(
            {}, qtText(platform::L("junk.removal.diagnostics.title", "Cleanup Diagnostics")), 13,
            white(0.82), header);
        diagnostics_->setObjectName(QStringLiteral("diagnosticsButton"));
        connect(diagnostics_, &QAbstractButton::clicked, this,
                [this] { controller_->openDiagnostics(); });
        top->addWidget(diagnostics_);
    }
    const ManagerStyle style(colorFromHex(std::string(categoryAccentHex(category))));
    search_ = new kit::ManagerSearchField(style, {}, header);
    search_->setObjectName(QStringLiteral("searchField"));
    connect(search_, &kit::ManagerSearchField::textEdited, this,
            [this](const QString& text) { controller_->setSearchText(text.toStdString()); });
    top->addWidget(search_);
    auto* sortItems = new QMenu(this);
    sortItems->setObjectName(QStringLiteral("sortMenuItems"));
    kit::ManagerMenuLabelSpec sortSpec;
    sortSpec.title = qtText(platform::L("common.sort_colon", "Sort:"));
    sortSpec.value = qtText(title(controller_->sortOrder()));
    sortSpec.titleColor = white(0.72);
    sortSpec.valueColor = white(0.94);
    sortSpec.fontSize = 13;
    sortSpec.cornerRadius = 9;
    sortSpec.idleOpacity = 0;
    sortSpec.hoverOpacity = 0.12;
    sortSpec.horizontalPadding = 10;
    sortSpec.verticalPadding = 6;
    sortMenu_ = new kit::ManagerMenuButton(sortSpec, sortItems, header);
    sortMenu_->setObjectName(QStringLiteral("sortMenu"));
    // The order is captured by value because the loop variable is gone by the time an item is
    // chosen. The button's own value text is not set here; refresh() takes it from the controller.
    for (JunkManagerSortOrder order : allJunkManagerSortOrders()) {
        connect(sortItems->addAction(qtText(title(order))), &QAction::triggered, this,
                [this, order] { controller_->chooseSortOrder(order); });
    }
    top->addWidget(sortMenu_);
    page->addWidget(header);

    // Panes.
    paneRow_ = new PaneRow(this);
    auto* panes = new QHBoxLayout(paneRow_);
    panes->setContentsMargins(0, 0, 0, 0);
    panes->setSpacing(0);
    // The rail and its divider are left out together. Code that refreshes the rail has to test
    // rail_ for null, while the middle and right panes are built unconditionally.
    if (shown.showsCategoryRail) {
        rail_ = new JunkManagerLeftPane(*controller_, paneRow_);
        panes->addWidget(rail_);
        panes->addWidget(junkDivider(Qt::Vertical, 0.06, paneRow_));
    }
    middle_ = new JunkManagerMiddlePane(*controller_, paneRow_);
    panes->addWidget(middle_);
    panes->addWidget(junkDivider(Qt::Vertical, 0.06, paneRow_));
    right_ = new JunkManagerRightPane(*controller_, paneRow_);
    // The right pane alone has a stretch factor, so it takes the spare width when the window
    // grows.
    panes->addWidget(right_, 1);
    page->addWidget(paneRow_, 1);

    // Footer.
    auto* footer = new FooterBar(this);
    footer->setObjectName(QStringLiteral("junkManagerFooter"));
    auto* bottom = new QHBoxLayout(footer);
    bottom->setContentsMargins(24, 12, 24, 12);
    bottom->setSpacing(10);
    selected_ = card::label({}, 13, FontWeight::semibold, white(0.9), footer);
    selected_->setObjectName(QStringLiteral("footerSelected"));
    total_ = card::label({}, 12, FontWeight::medium, white(0.62), footer);
    total_->setObjectName(QStringLiteral("footerTotal"));
    trash_ = card::label({}, 12, FontWeight::semibold, white(0.9), footer);
    trash_->setObjectName(QStringLiteral("footerTrash"));
    bottom->addWidget(selected_);
    bottom->addWidget(total_);
    bottom->addWidget(trash_);
    footer->setTexts({selected_, total_, trash_});
    bottom->addStretch(1);
    footerButton_ = new JunkButton({}, JunkPrimaryButtonStyle{}, footer);
    footerButton_->setObjectName(QStringLiteral("footerButton"));
    connect(footerButton_, &QAbstractButton::clicked, this,
            [this] { controller_->footerAction(); });
    bottom->addWidget(footerButton_);
    page->addWidget(footer);

    // Created after the header, panes and footer, so it stacks above these siblings and its cards
    // cover the whole page.
    overlays_ = new kit::OverlayHost(this);

    // The model is shared and can outlive this page, while the handler captures this. The
    // connections are therefore held in connections_, which the destructor clears before anything
    // else.
    connections_.emplace_back(
        model_->objectDidChange().connect([this](const std::optional<Animation>&) { sync(); }));
    connections_.emplace_back(controller_->changed.connect([this] {
        refresh();
        syncCards();
    }));
    // A burst of selection changes is re-read once, on the next turn.
    connections_.emplace_back(controller_->selectionChanged.connect([this] {
        // Three signals in one turn lead to one refresh: the first sets the flag and queues the
        // call, the other two return here.
        if (selectionRefreshPending_)
            return;
        selectionRefreshPending_ = true;
        // Passing this as the context object ties the queued call to the page: if the page is
        // destroyed first, Qt drops the call.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before the refresh, so a selection change raised while refreshing queues
                // another pass instead of being swallowed.
                selectionRefreshPending_ = false;
                refreshSelection();
            },
            Qt::QueuedConnection);
    }));
    // The first fill: it gives the footer its texts and puts up a card if the controller or model
    // already calls for one.
    sync();
}

// Signals are cut first, so none can run syncCards() and put up a new card while the slots are
// being emptied. The overlay host is a child widget, deleted later by the QWidget destructor, so
// it is still there for the cards to be dismissed from.
JunkCleanupManagerView::~JunkCleanupManagerView() {
    connections_.clear();
    hideCard(card_);
    hideCard(lower_[0]);
    hideCard(lower_[1]);
    hideCard(risky_);
}

void JunkCleanupManagerView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Each time the page comes into view (the junk page is kept while the window shows
    // another): the history may have changed meanwhile. A window coming back from being
    // minimised shows nothing new.
    if (!event->spontaneous())
        controller_->appear();
}

// The page itself draws nothing. Its background is translucent, and the pane row and footer paint
// their own.
void JunkCleanupManagerView::paintEvent(QPaintEvent*) {}

// The category has to be set before the refresh, because the panes and footer read what they show
// from the controller. The fallback to system junk is the same one the constructor uses when the
// model names no category.
void JunkCleanupManagerView::sync() {
    controller_->setCategory(model_->managerCategory().value_or(Category::systemJunk));
    refresh();
    syncCards();
}

// Re-reads everything except the cards, so callers that may have changed an overlay follow it with
// syncCards().
void JunkCleanupManagerView::refresh() {
    if (rail_ != nullptr)
        rail_->refresh();
    middle_->refresh();
    right_->refresh();
    sortMenu_->setValue(qtText(title(controller_->sortOrder())));
    // Written just when the two differ. An edit has already gone to the controller through
    // setSearchText(), so a matching field is left alone and the text is not replaced under the
    // user's cursor.
    if (search_->text().toStdString() != controller_->searchText())
        search_->setText(qtText(controller_->searchText()));
    if (diagnostics_ != nullptr)
        diagnostics_->setDotted(controller_->diagnosticsPending());
    refreshFooter();
}

void JunkCleanupManagerView::refreshFooter() {
    const JunkManagerFooter footer = controller_->footer();
    selected_->setText(qtText(footer.selectedText));
    total_->setText(qtText(footer.totalText));
    trash_->setText(qtText(footer.trashText.value_or("")));
    // Hiding the label, rather than leaving it empty, takes it out of the row's layout and out of
    // the text floor the footer paints.
    trash_->setVisible(footer.trashText.has_value());
    footerButton_->setText(qtText(footer.buttonTitle));
    footerButton_->setEnabled(footer.buttonEnabled);
    footerButton_->setOpacity(footer.buttonEnabled ? 1 : 0.45);
    // The title may have changed length, so the layout is told to ask the button for its size
    // again.
    footerButton_->updateGeometry();
}

// The lighter path for check box changes: sort value, search text, diagnostics dot and cards stay
// as they are. The rail is refreshed in full because its combined check boxes depend on the
// selection.
void JunkCleanupManagerView::refreshSelection() {
    if (rail_ != nullptr)
        rail_->refresh();
    middle_->refreshSelection();
    right_->refreshSelection();
    refreshFooter();
}

JunkCardContent* JunkCleanupManagerView::card() const {
    return card_.content;
}

// The layer must be 0 (universal binary) or 1 (simulator runtime); the index is not checked. The
// result is null while that slot is empty.
JunkCardContent* JunkCleanupManagerView::lowerCard(int layer) const {
    return lower_[layer].content;
}

JunkCardContent* JunkCleanupManagerView::riskyCard() const {
    return risky_.content;
}

// Replaces what a slot holds; null content just empties it. With animated set, the old card leaves
// and the new one enters through the shared dismiss and present helpers. Otherwise the swap is
// immediate, which suits a progress card whose figures move on: animating each step would make the
// card come in again for every item.
void JunkCleanupManagerView::showCard(Shown& slot, JunkCardContent* content, int z, bool animated) {
    if (animated) {
        hideCard(slot);
        if (content == nullptr)
            return;
        slot.content = content;
        slot.frame = presentJunkCard(*overlays_, content, z);
        return;
    }
    // The same card with new figures: the old one goes at once, the new one stands in place.
    QWidget* old = slot.frame;
    // The slot is emptied before the old frame is dismissed, so it does not point at a card on its
    // way out.
    slot.frame = nullptr;
    slot.content = nullptr;
    if (old != nullptr) {
        overlays_->dismiss(old);
        // Deletion waits for the event loop, so a handler of the old card that may still be
        // running does not return into a destroyed widget.
        old->deleteLater();
    }
    if (content == nullptr)
        return;
    slot.content = content;
    slot.frame = junkModalCard(content);
    overlays_->present(slot.frame, junkModalBackdropColor(), z, content->actions());
}

// Harmless on an empty slot, and so also when called twice: the pointers are cleared first, and a
// null frame ends the work.
void JunkCleanupManagerView::hideCard(Shown& slot) {
    QWidget* frame = slot.frame;
    slot.frame = nullptr;
    slot.content = nullptr;
    if (frame != nullptr)
        dismissJunkCard(overlays_, frame);
}

// Turns the main overlay into its card, or null when the overlay has none of its own. The card is
// created without a parent and handed to showCard(). Capturing c by reference binds the callbacks
// to the controller object, not to the local name, so they stay valid after this function returns,
// for as long as the controller lives.
JunkCardContent* JunkCleanupManagerView::makeCard(const JunkManagerOverlay& overlay) {
    JunkManagerController& c = *controller_;
    const bool dryRun = isDryRun();
    if (const auto* files = std::get_if<JunkManagerFileConfirmation>(&overlay)) {
        return new JunkFileRemovalConfirmationCard(
            files->category, files->targets, dryRun, [&c] { c.cancelFileRemoval(); },
            [&c] { c.confirmFileRemoval(); });
    }
    if (const auto* safe = std::get_if<JunkManagerSafeRemovalConfirmation>(&overlay)) {
        // The clock callback holds its own shared pointer, so it keeps the model alive by itself,
        // unlike the callbacks that refer to the controller.
        auto model = model_;
        return new UniversalBinarySafeRemovalCard(
            safe->targets, [model] { return model->now(); }, [&c] { c.cancelSafeRemoval(); },
            [&c](UniversalBinaryBackupRetention retention) { c.confirmSafeRemoval(retention); });
    }
    if (const auto* runtimes = std::get_if<JunkManagerRuntimeConfirmation>(&overlay)) {
        return new SimulatorRuntimeRemovalCard(
            runtimes->targets, [&c] { c.cancelRuntimeRemoval(); },
            [&c] { c.confirmRuntimeRemoval(); });
    }
    if (const auto* scoped = std::get_if<JunkManagerScopedConfirmation>(&overlay)) {
        return new JunkScopedRemovalConfirmationCard(
            scoped->request, [&c] { c.cancelScopedRemoval(); }, [&c] { c.confirmScopedRemoval(); });
    }
    // This card gets plain figures and no callbacks, so it is brought up to date by building a new
    // one.
    if (const auto* progress = std::get_if<JunkManagerFileProgress>(&overlay)) {
        return new JunkFileRemovalProgressCard(progress->state.category, progress->state.total,
                                               progress->state.completed,
                                               kit::nameText(progress->state.activeName));
    }
    if (const auto* result = std::get_if<JunkManagerFileResult>(&overlay)) {
        return new JunkFileRemovalResultCard(
            result->report, dryRun, [&c] { c.closeFileResult(); },
            [&c] { c.rescanFromFileResult(); });
    }
    // Reached for the lower layers too, whose cards syncCards() builds itself. The null makes
    // showCard() empty the main slot.
    return nullptr;
}

// Brings all four slots in line with the controller and the model. Calling it again with nothing
// changed does nothing, so it can follow every change signal. Each slot's key is stored before its
// card is built, so a nested call would find that slot already up to date.
void JunkCleanupManagerView::syncCards() {
    const JunkManagerOverlay overlay = controller_->overlay();
    const auto* layers = std::get_if<JunkManagerLowerLayers>(&overlay);
    // A card stays while what it shows is the same; a progress card is built anew as its
    // run moves on, in place, without coming in again.
    std::string kind = layers != nullptr ? std::string() : std::to_string(overlay.index());
    // Overlays other than progress are told apart by their variant index alone, so such a card
    // stays as it was built until another kind takes its place.
    std::string key = kind;
    if (const auto* progress = std::get_if<JunkManagerFileProgress>(&overlay))
        key += progressKey(progress->state.total, progress->state.completed,
                           progress->state.activeName);
    if (key != cardKey_) {
        // Say progress has index 5. Going from "5:12/3/a" to "5:12/4/b" finds the prefix "5:" and
        // swaps in place. Going from "3" to "5:12/0/a" does not, so the card comes in animated,
        // and so does the change from progress to its result. For the lower layers kind is empty,
        // and the main card leaves animated.
        const bool inPlace = !kind.empty() && cardKey_.rfind(kind + ":", 0) == 0;
        cardKey_ = key;
        showCard(card_, makeCard(overlay), kCardLayer, !inPlace);
    }
    using Binary = JunkManagerLowerLayers::Binary;
    using Runtime = JunkManagerLowerLayers::Runtime;
    // While a main overlay is up, both lower slots count as none, so their cards are taken down
    // below.
    const Binary binary = layers != nullptr ? layers->binary : Binary::none;
    const Runtime runtime = layers != nullptr ? layers->runtime : Runtime::none;
    const auto& binaryState = model_->universalBinaryRemovalState();
    std::string binaryKey = std::to_string(static_cast<int>(binary));
    if (binary == Binary::removalProgress)
        binaryKey += progressKey(binaryState.total, binaryState.completed, binaryState.activeName);
    // The same scheme as for the main card, with the enumerator's number as the kind. Figures are
    // added for removal progress alone, so the other binary cards are not rebuilt while their
    // state stays the same.
    if (binaryKey != lowerKeys_[0]) {
        const bool inPlace =
            binary == Binary::removalProgress &&
            lowerKeys_[0].rfind(std::to_string(static_cast<int>(binary)) + ":", 0) == 0;
        lowerKeys_[0] = binaryKey;
        // Stays null for none, and for a result that has no report; showCard() then leaves the
        // slot empty.
        JunkCardContent* content = nullptr;
        const auto& state = model_->universalBinaryRemovalState();
        const auto& restore = model_->universalBinaryRestoreState();
        JunkManagerController& c = *controller_;
        JunkCleanupViewModel& m = *model_;
        switch (binary) {
            case Binary::none:
                break;
            case Binary::removalProgress:
                content = new UniversalBinaryRemovalProgressCard(state.total, state.completed,
                                                                 kit::nameText(state.activeName));
                break;
            case Binary::removalResult:
                if (state.report) {
                    content = new UniversalBinaryRemovalResultCard(
                        *state.report, isDryRun(), [&c] { c.closeBinaryResult(); },
                        [&c] { c.rescanFromBinaryResult(); });
                }
                break;
            case Binary::recovery:
                // Restoring and purging go straight to the model, while closing goes to the
                // controller, which decides which card shows. The key is the bare enumerator here,
                // so the card stays up while the user works through the receipts.
                content = new UniversalBinaryRecoveryCard(
                    m.recoveryReceiptsModel(), restore, [&c] { c.closeBackupCard(); },
                    [&m](const UniversalBinaryThinningReceipt& receipt) {
                        m.restoreUniversalBinary(receipt);
                    },
                    [&m](const UniversalBinaryThinningReceipt& receipt) {
                        m.purgeUniversalBinaryBackup(receipt);
                    },
                    [&m](std::vector<UniversalBinaryThinningReceipt> receipts) {
                        m.purgeAllUniversalBinaryBackups(std::move(receipts));
                    });
                break;
            case Binary::backupProgress:
                // Reading layers is valid here because binary differs from none just when layers
                // is not null.
                content = new UniversalBinaryBackupOperationProgressCard(
                    qtText(layers->backupTitle), kit::nameText(layers->backupActiveName),
                    qtText(layers->backupDetail));
                break;
            case Binary::message:
                content = new UniversalBinaryRestoreMessageCard(
                    restore.messageKind, qtText(restore.text), isDryRun(),
                    [&c] { c.closeBackupCard(); }, [&c] { c.rescanFromBackupCard(); });
                break;
        }
        showCard(lower_[0], content, kLowerLayers[0], !inPlace);
    }
    const auto& runtimeState = model_->simulatorRuntimeRemovalState();
    std::string runtimeKey = std::to_string(static_cast<int>(runtime));
    if (runtime == Runtime::progress)
        runtimeKey +=
            progressKey(runtimeState.total, runtimeState.completed, runtimeState.activeName);
    // The runtime slot works apart from the binary one, so both may be filled at once; this card
    // then lies above, on layer 2.
    if (runtimeKey != lowerKeys_[1]) {
        const bool inPlace =
            runtime == Runtime::progress &&
            lowerKeys_[1].rfind(std::to_string(static_cast<int>(runtime)) + ":", 0) == 0;
        lowerKeys_[1] = runtimeKey;
        JunkCardContent* content = nullptr;
        const auto& state = model_->simulatorRuntimeRemovalState();
        JunkManagerController& c = *controller_;
        if (runtime == Runtime::progress) {
            content = new SimulatorRuntimeRemovalProgressCard(state.total, state.completed,
                                                              kit::nameText(state.activeName));
        } else if (runtime == Runtime::result && state.report) {
            content = new SimulatorRuntimeRemovalResultCard(
                *state.report, isDryRun(), [&c] { c.closeRuntimeResult(); },
                [&c] { c.rescanFromRuntimeResult(); });
        }
        showCard(lower_[1], content, kLowerLayers[1], !inPlace);
    }
    // This confirmation does not depend on the overlay and can stand over any of the other cards.
    // It is either up or down, so a flag does the work of a key, and passing null takes it down
    // once the pending selection is settled.
    const bool risky = controller_->pendingRiskyBulkSelection().has_value();
    if (risky != riskyShown_) {
        riskyShown_ = risky;
        JunkManagerController& c = *controller_;
        showCard(risky_,
                 risky ? new JunkRiskySelectionCard([&c] { c.cancelRiskySelection(); },
                                                    [&c] { c.selectAllAnyway(); },
                                                    [&c] { c.selectSafeOnly(); })
                       : nullptr,
                 kRiskyLayer);
    }
}

}  // namespace brivane::junk::ui
