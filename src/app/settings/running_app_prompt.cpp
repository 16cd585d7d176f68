/*
 * Shows a modal card that lists running apps and asks whether to quit them, skip them or cancel,
 * and fades it in and out over an overlay host. The owner pushes whole snapshots into
 * RunningAppGateOverlay::setPrompt, which makes the card when first needed and passes each
 * snapshot to its setState; an empty one starts the fade out. Answers leave through the callbacks
 * in RunningAppPromptActions. Nothing here quits an app or changes the state, so the card moves on
 * only when the next snapshot arrives. While the prompt is up the host's sibling widgets are
 * disabled, and they come back as soon as it begins to fade.
 */
#include "app/settings/running_app_prompt.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/kit/animated_value.h"
#include "app/kit/disk_text.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/overlay_host.h"
#include "app/kit/painting.h"
#include "app/kit/spinner.h"
#include "app/kit/symbols.h"
#include "app/settings/settings_widgets.h"
#include "platform/text/localization.h"

namespace brivane::settings {

namespace {

using kit::qtText;

QString promptText(std::string_view key, std::string_view english) {
    return qtText(platform::L(key, english));
}

constexpr double kBackdropOpacity = 0.42;
constexpr double kFadeDuration = 0.2;

// The orange badge with the warning symbol.
class WarningBadge final : public QWidget {
  public:
    explicit WarningBadge(QWidget* parent) : QWidget(parent) { setFixedSize(54, 54); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor orange(255, 149, 0);
        // Only the plate is this faint; the symbol is painted over it afterwards in its own
        // colour.
        orange.setAlphaF(0.18);
        painter.fillPath(kit::continuousRoundedRect(QRectF(rect()), 14), orange);
        kit::paintSymbol(painter, "exclamationmark.triangle.fill", QRectF(rect()), 26,
                         kit::hexColor("FFD27A"));
    }
};

// The rounded panel behind the owner list.
class ListPanel final : public QWidget {
  public:
    explicit ListPanel(QWidget* parent) : QWidget(parent) {}

  protected:
    // The scroll area, its viewport and the list inside are all left unfilled, so this is the one
    // background the rows have.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(kit::continuousRoundedRect(QRectF(rect()), 10), kit::white(0.05));
    }
};

// Keeps the QIcon, not a ready pixmap, so that each paint can pick the image that suits the size
// and the screen.
class AppIcon final : public QWidget {
  public:
    AppIcon(QIcon icon, QWidget* parent) : QWidget(parent), icon_(std::move(icon)) {
        setFixedSize(22, 22);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        icon_.paint(&painter, rect());
    }

  private:
    QIcon icon_;
};

}  // namespace

// Puts three endings side by side in one row: the Quit button, the "Quitting…" text and the done
// mark. setStatus then shows the one that applies, so a change of status needs no new widgets.
RunningAppOwnerRow::RunningAppOwnerRow(const RunningAppOwner& owner, const QString& iconPath,
                                       std::function<void()> onQuit, QWidget* parent)
    : QWidget(parent), owner_(owner) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    QFileIconProvider icons;
    // No path, or a path where nothing exists, gives the plain file icon. The outcome is kept in
    // genericIcon_, so it can be told which of the two was used.
    genericIcon_ = iconPath.isEmpty() || !QFileInfo::exists(iconPath);
    row->addWidget(new AppIcon(
        genericIcon_ ? icons.icon(QFileIconProvider::File) : icons.icon(QFileInfo(iconPath)),
        this));
    // The name as the system gives it, not looked up, with what would reorder or break it
    // shown.
    QLabel* name = textLabel(kit::nameText(owner.displayName), 13, FontWeight::medium,
                             paletteWhite(0.88), this);
    name->setObjectName(QStringLiteral("ownerName"));
    row->addWidget(name);
    row->addStretch(1);

    auto* quit = new ModalButton(promptText("running_apps.quit_one", "Quit"),
                                 ModalButton::Kind::secondary, this);
    quit->setFont(kit::systemFont(12, FontWeight::bold));
    // The callback is moved into the connection and may be empty; then the click does nothing.
    connect(quit, &QAbstractButton::clicked, this, [onQuit = std::move(onQuit)] {
        if (onQuit) {
            onQuit();
        }
    });
    quitButton_ = quit;
    row->addWidget(quit);

    pending_ = textLabel(promptText("running_apps.quitting", "Quitting\u2026"), 11,
                         FontWeight::medium, paletteWhite(0.5), this);
    row->addWidget(pending_);

    // The mark and its word share one widget, so one call shows or hides both.
    done_ = new QWidget(this);
    auto* doneRow = new QHBoxLayout(done_);
    doneRow->setContentsMargins(0, 0, 0, 0);
    doneRow->setSpacing(4);
    doneRow->addWidget(
        new SymbolView("checkmark.circle.fill", 11, colorFromHex("4DFFA1"), QSize(12, 12), done_));
    doneRow->addWidget(textLabel(promptText("running_apps.quit_done", "Quit"), 11,
                                 FontWeight::medium, paletteWhite(0.6), done_));
    row->addWidget(done_);
    // All three endings are in the layout by now and would show together without this first
    // status.
    setStatus(Status::running, true);
}

QAbstractButton* RunningAppOwnerRow::quitButton() const {
    return static_cast<QAbstractButton*>(quitButton_);
}

// Each status shows exactly one ending. `quitEnabled` matters only for a running app, since the
// button is hidden otherwise: running with false gives a visible Quit that cannot be pressed.
void RunningAppOwnerRow::setStatus(Status status, bool quitEnabled) {
    status_ = status;
    quitButton_->setVisible(status == Status::running);
    quitButton_->setEnabled(quitEnabled);
    pending_->setVisible(status == Status::pending);
    done_->setVisible(status == Status::quit);
}

// Builds the whole card, with both footers and an empty list. The rows come later, with the first
// setState that names owners.
RunningAppCleanupModal::RunningAppCleanupModal(RunningAppPromptActions actions, QWidget* parent)
    : kit::ModalCardFrame(parent), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("runningAppCleanupModal"));
    // The width never follows the content; only the height does, and applyState works it out after
    // each change.
    setFixedWidth(kWidth);
    QWidget* frame = this;

    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);

    auto* header = new QHBoxLayout();
    header->setSpacing(14);
    header->addWidget(new WarningBadge(frame), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(6);
    texts->addWidget(textLabel(promptText("running_apps.title", "Some apps are still running"), 20,
                               FontWeight::bold, paletteWhite(1), frame));
    QLabel* subtitle = wrappingLabel(
        promptText(
            "running_apps.subtitle",
            "Cleaning a running app's cache could disrupt it. Quit them to clean their caches "
            "too, or skip the running ones."),
        13, FontWeight::medium, paletteWhite(0.68), frame);
    texts->addWidget(subtitle);
    header->addLayout(texts, 1);
    column->addLayout(header);

    auto* panel = new ListPanel(frame);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(panel);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    useDarkScrollBars(scroll_);
    // Made without a parent; setWidget below gives it to the scroll area.
    list_ = new QWidget();
    list_->setAutoFillBackground(false);
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(10, 10, 10, 10);
    listLayout_->setSpacing(8);
    scroll_->setWidget(list_);
    list_->setAutoFillBackground(false);  // the scroll area turns it on
    panelLayout->addWidget(scroll_);
    column->addWidget(panel);

    // Both footers stand in the same column, and applyState shows one of them: this one while all
    // apps are being quit, the answers otherwise.
    progressFooter_ = new QWidget(frame);
    auto* progress = new QHBoxLayout(progressFooter_);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(10);
    progress->addWidget(new kit::Spinner(progressFooter_));
    progress->addWidget(
        textLabel(promptText("running_apps.quitting_all", "Quitting apps, then cleaning\u2026"), 12,
                  FontWeight::medium, paletteWhite(0.7), progressFooter_));
    progress->addStretch(1);
    column->addWidget(progressFooter_);

    answerFooter_ = new QWidget(frame);
    auto* answers = new QVBoxLayout(answerFooter_);
    answers->setContentsMargins(0, 0, 0, 0);
    answers->setSpacing(18);
    relaunch_ = new CheckBox(
        promptText("running_apps.relaunch_after_clean", "Reopen these apps after cleaning"),
        answerFooter_);
    relaunch_->setObjectName(QStringLiteral("relaunchAfterClean"));
    // On from the start. The gate turns it on again each time the card appears, since the same
    // card is used for later prompts.
    relaunch_->setChecked(true);
    answers->addWidget(relaunch_, 0, Qt::AlignLeft);

    auto* safety = new QHBoxLayout();
    safety->setSpacing(8);
    safety->addWidget(
        new SymbolView("checkmark.shield", 13, secondaryTextColor(), QSize(16, 16), answerFooter_),
        0, Qt::AlignTop);
    safety->addWidget(
        wrappingLabel(promptText("running_apps.safety_quit",
                                 "Quitting is graceful \u2014 apps with unsaved work will "
                                 "ask you to save first. Apps "
                                 "that don't quit are skipped, not force-closed."),
                      12, FontWeight::medium, secondaryTextColor(), answerFooter_),
        1, Qt::AlignTop);
    answers->addLayout(safety);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    // Makes the click handler for one kind of answer. The box is read when the button is pressed,
    // and it counts only for quitAndClean: with the box ticked, Skip sends {skip, false} and Quit
    // All & Clean sends {quitAndClean, true}.
    const auto decide = [this](RunningAppPromptDecision::Kind kind) {
        return [this, kind] {
            if (actions_.onDecision) {
                actions_.onDecision({kind, kind == RunningAppPromptDecision::Kind::quitAndClean &&
                                               relaunch_->isChecked()});
            }
        };
    };
    auto* cancel = new ModalButton(promptText("common.cancel", "Cancel"),
                                   ModalButton::Kind::secondary, answerFooter_);
    // Kept because Escape is answered by clicking this very button.
    cancel_ = cancel;
    cancel->setObjectName(QStringLiteral("cancel"));
    connect(cancel, &QAbstractButton::clicked, this,
            decide(RunningAppPromptDecision::Kind::cancel));
    auto* skip = new ModalButton(promptText("running_apps.skip", "Skip Running"),
                                 ModalButton::Kind::secondary, answerFooter_);
    skip->setObjectName(QStringLiteral("skip"));
    connect(skip, &QAbstractButton::clicked, this, decide(RunningAppPromptDecision::Kind::skip));
    auto* quitAll =
        new ModalButton(promptText("running_apps.quit_all_and_clean", "Quit All & Clean"),
                        ModalButton::Kind::primary, answerFooter_);
    quitAll->setObjectName(QStringLiteral("quitAllAndClean"));
    connect(quitAll, &QAbstractButton::clicked, this,
            decide(RunningAppPromptDecision::Kind::quitAndClean));
    buttons->addWidget(cancel);
    // The stretch keeps Cancel at the left, away from the two answers that go on with the
    // cleaning.
    buttons->addStretch(1);
    buttons->addWidget(skip);
    buttons->addWidget(quitAll);
    answers->addLayout(buttons);
    column->addWidget(answerFooter_);

    // Picks the footer and sizes the list for the initial state, so the card is in order before
    // any snapshot arrives.
    applyState();
}

bool RunningAppCleanupModal::relaunchAfterClean() const {
    return relaunch_->isChecked();
}

void RunningAppCleanupModal::setRelaunchAfterClean(bool on) {
    relaunch_->setChecked(on);
}

// The limit itself already scrolls: exactly kScrollingOwnerCount owners give the fixed height and
// the bar.
bool RunningAppCleanupModal::listScrolls() const {
    return state_.owners.size() >= kScrollingOwnerCount;
}

// The list is a copy, but the rows in it are not. They are good only until a snapshot with other
// owners replaces them.
std::vector<RunningAppOwnerRow*> RunningAppCleanupModal::rows() const {
    return rows_;
}

// Takes a whole snapshot. The rows are rebuilt only when the owners differ, so a mere change of
// status keeps the widgets, the focus and the scroll position.
void RunningAppCleanupModal::setState(const RunningAppPromptState& state) {
    // Compared before the assignment below, which would make the two equal.
    const bool sameOwners = state.owners == state_.owners;
    state_ = state;
    if (!sameOwners) {
        rebuildRows();
    }
    // Must follow the rebuild, as new rows start out as running whatever the snapshot says about
    // them.
    applyState();
}

void RunningAppCleanupModal::rebuildRows() {
    for (RunningAppOwnerRow* row : rows_) {
        // Hidden at once, because the row itself lives on until the event loop deletes it. It
        // cannot be deleted here: the call may come from a click on that row's own Quit button.
        row->hide();
        row->deleteLater();
    }
    rows_.clear();
    // Deletes the layout's items, not the widgets. This also removes the stretch at the end, which
    // would otherwise pile up with each rebuild.
    while (QLayoutItem* item = listLayout_->takeAt(0)) {
        delete item;
    }
    for (const RunningAppOwner& owner : state_.owners) {
        // Without a lookup function the path is empty, and the row falls back to the plain icon.
        const std::string path = actions_.bundlePath ? actions_.bundlePath(owner.bundleID) : "";
        // The click handler captures the owner by value, since the list this loop walks is
        // replaced by the next snapshot.
        auto* row = new RunningAppOwnerRow(
            owner, qtText(path),
            [this, owner] {
                if (actions_.onQuitSingle) {
                    actions_.onQuitSingle(owner);
                }
            },
            list_);
        listLayout_->addWidget(row);
        // Shown now: a row added to a list on screen would show only on the next turn of
        // the event loop, after the list has been sized without it.
        row->show();
        rows_.push_back(row);
    }
    // Takes up spare height, so that the rows stay together at the top of the list.
    listLayout_->addStretch(1);
}

void RunningAppCleanupModal::applyState() {
    for (RunningAppOwnerRow* row : rows_) {
        const std::string& id = row->owner().bundleID;
        // Quitted is tested first: an id found in both sets shows as done, and one found in
        // neither as running.
        const auto status = state_.quitted.count(id) != 0 ? RunningAppOwnerRow::Status::quit
                            : state_.quitPending.count(id) != 0
                                ? RunningAppOwnerRow::Status::pending
                                : RunningAppOwnerRow::Status::running;
        // While everything is being quit, the rows still running keep their button, but it is
        // disabled.
        row->setStatus(status, !state_.isQuittingAll);
    }
    // A long list gets a fixed height and a bar that stays visible; a short one is exactly as tall
    // as its rows and needs no bar.
    if (listScrolls()) {
        scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        scroll_->setFixedHeight(kScrollingListHeight);
    } else {
        scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Brings the list's layout up to date before its height is read. Three rows 24 tall would
        // give 10 + 3 * 24 + 2 * 8 + 10 = 108.
        list_->adjustSize();
        scroll_->setFixedHeight(list_->sizeHint().height());
    }
    answerFooter_->setVisible(!state_.isQuittingAll);
    progressFooter_->setVisible(state_.isQuittingAll);
    // The layout that centres the card takes its new height too, not only the card itself:
    // squeezed to its old height, the card cut its wrapping texts short.
    updateGeometry();
    adjustSize();
}

// Only remembers the host and the callbacks. The card is made by the first setPrompt that carries
// a state.
RunningAppGateOverlay::RunningAppGateOverlay(kit::OverlayHost* host,
                                             RunningAppPromptActions actions, QObject* parent)
    : QObject(parent), host_(host), actions_(std::move(actions)) {}

kit::OverlayHost* RunningAppGateOverlay::host() const {
    // qobject_cast, not a plain cast: while the host is being destroyed it is no longer one.
    return qobject_cast<kit::OverlayHost*>(host_.data());
}

// The content is enabled first, so it cannot stay disabled when the prompt goes away while it is
// up. The card is deleted at once, because its handlers hold `this`. If the host is gone, or took
// the card with it, the null tests skip that part.
RunningAppGateOverlay::~RunningAppGateOverlay() {
    restoreContent();
    if (card_ != nullptr) {
        if (kit::OverlayHost* overlayHost = host()) {
            overlayHost->dismiss(card_);
        }
        delete card_.data();
    }
}

// A state shows the card or updates it; no state starts the fade out. Repeated calls without a
// state return early, so the fade is not started twice.
void RunningAppGateOverlay::setPrompt(const std::optional<RunningAppPromptState>& state) {
    if (!state) {
        if (!showing_) {
            return;
        }
        // Cleared before the animation starts, because its handler reads this flag to tell a fade
        // out from a fade in.
        showing_ = false;
        // The content can be used from the start of the fade, not only from its end.
        restoreContent();
        if (card_ != nullptr && opacity_ != nullptr) {
            card_->setEnabled(false);  // no second answer while it fades out
            opacity_->animateTo(0, Animation::easeInOut(kFadeDuration));
        }
        return;
    }
    kit::OverlayHost* overlayHost = host();
    // With no host there is nowhere to show the card. The state is dropped and showing_ stays as
    // it was.
    if (overlayHost == nullptr) {
        return;
    }
    // Read before showing_ is set below. It is also true when a prompt returns while the last one
    // is still fading out, and the card is then presented anew.
    const bool appearing = !showing_;
    // The card is made once and reused: the end of a fade takes it off the host but does not
    // delete it.
    if (card_ == nullptr) {
        card_ = new RunningAppCleanupModal(actions_);
        auto* effect = new QGraphicsOpacityEffect(card_);
        // Starts invisible, so the card does not flash up in full before the fade in begins.
        effect->setOpacity(0);
        card_->setGraphicsEffect(effect);
        // A child of the card, so the two go together, and a new card gets a new value.
        opacity_ = new kit::AnimatedValue(card_, 0);
        connect(opacity_, &kit::AnimatedValue::changed, card_, [this, effect] {
            effect->setOpacity(opacity_->value());
            // A value of 0 alone is not enough, since a fade in starts there too. At 0 with
            // showing_ set the card stays; at 0.3 on the way out it waits; at 0, with target 0 and
            // nothing showing, it is taken off.
            if (!showing_ && opacity_->value() <= 0 && opacity_->target() <= 0) {
                fadeFinished();
            }
        });
    }
    // Undoes the disabling done by a fade out, in case the prompt comes back on the same card.
    card_->setEnabled(true);
    // Only on appearing: a later snapshot of the same prompt must not tick a box the user has
    // cleared.
    if (appearing) {
        // The reopen box is on each time the card comes onto the screen.
        card_->setRelaunchAfterClean(true);
    }
    // Filled before it is presented, so the host gets a card that already has its rows and its
    // height.
    card_->setState(*state);
    // Set before the fade in starts, or a first step at 0 could be taken for the end of a fade
    // out.
    showing_ = true;
    if (appearing) {
        disableContent();
        // Escape answers as Cancel does. Return has no default here: quitting applications
        // is not something to do on a stray key, so it presses only the focused button.
        kit::CardActions keys;
        // Clicks the real button, so Escape and Cancel give the same answer. While all apps are
        // being quit the footer is hidden, and during the fade out the card is disabled; in both
        // cases Escape does nothing.
        keys.cancel = [this] {
            QAbstractButton* cancel = card_ != nullptr ? card_->cancelButton() : nullptr;
            if (cancel != nullptr && cancel->isVisibleTo(card_) && cancel->isEnabled()) {
                cancel->click();
            }
        };
        // The alpha is rounded to a whole number: 0.42 * 255 + 0.5 = 107.6, cut to 107.
        overlayHost->present(card_, QColor(0, 0, 0, static_cast<int>(kBackdropOpacity * 255 + 0.5)),
                             0, std::move(keys));
        opacity_->animateTo(1, Animation::easeInOut(kFadeDuration));
    }
}

// Takes the card off the host and keeps it for the next prompt. Either may be gone by the time the
// fade ends.
void RunningAppGateOverlay::fadeFinished() {
    if (kit::OverlayHost* overlayHost = host(); overlayHost != nullptr && card_ != nullptr) {
        overlayHost->dismiss(card_);
    }
}

// Disables what lies beside the host under the same parent, so neither the mouse nor the keyboard
// reaches it behind the card. Direct children are enough, because Qt disables everything inside a
// disabled widget.
void RunningAppGateOverlay::disableContent() {
    QWidget* content = host_ != nullptr ? host_->parentWidget() : nullptr;
    if (content == nullptr) {
        return;
    }
    for (QObject* child : content->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget == nullptr || widget == host_ || !widget->isEnabled()) {
            continue;  // one disabled by its owner stays as it was
        }
        widget->setEnabled(false);
        // Only widgets switched off here are remembered, which is what lets restoreContent leave
        // the others alone.
        disabled_.emplace_back(widget);
    }
}

// Widgets destroyed meanwhile have turned null and are skipped. The list is emptied at the end, so
// a second call, as from the destructor after a normal close, does nothing.
void RunningAppGateOverlay::restoreContent() {
    for (const QPointer<QWidget>& widget : disabled_) {
        if (widget != nullptr) {
            widget->setEnabled(true);
        }
    }
    disabled_.clear();
}

RunningAppGateOverlay* installRunningAppPrompt(kit::OverlayHost* host,
                                               RunningAppPromptActions actions) {
    // The host is also the parent, so it owns the gate and deletes it along with itself. The
    // destructor therefore has to cope with a host that is already half gone.
    return new RunningAppGateOverlay(host, std::move(actions), host);
}

}  // namespace brivane::settings
