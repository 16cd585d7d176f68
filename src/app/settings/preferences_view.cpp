/*
 * Builds the preferences page once and then keeps it in step with its view model. The constructor
 * makes the model, the header and the cards, connects to the model's changed signal and calls
 * refresh, which rewrites texts, colours and visibility from the model's current values. Clicks go
 * the other way: their handlers call the model and leave the widgets alone, so a result shows when
 * the model signals. The diagnostics sheet follows the model's payload in refreshSheet, and its
 * save button leads through askWhereToSave back to the model. The cards must be built before the
 * first refresh, which uses their widgets without testing for null.
 */
#include "app/settings/preferences_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>
#include <vector>

#include "app/core/self_updater.h"
#include "app/kit/glass_card.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/overlay_host.h"
#include "app/kit/painting.h"
#include "app/kit/pill_button.h"
#include "app/preferences/check_for_updates_view_model.h"
#include "app/settings/diagnostics_preview_sheet.h"
#include "app/settings/self_update_settings_card.h"
#include "app/settings/settings_widgets.h"
#include "platform/text/localization.h"

namespace brivane::settings {

namespace {

// The scrolled page, with the legible floor under the header: the title and its grey
// subtitle lie straight on the window's field, whose glow can be as light as they are.
class PreferencesPage final : public QWidget {
  public:
    using QWidget::QWidget;
    // Keeps plain pointers that each paint reads again. The texts sit inside the page and die with
    // it, so they must not be deleted earlier on their own.
    void setHeader(std::vector<QWidget*> texts) { header_ = std::move(texts); }

  protected:
    // Joins the rectangles of the visible header texts and paints one floor under them. A title at
    // (52, 34) sized 300 by 40 and a subtitle at (52, 84) sized 700 by 20 give one floor at (52,
    // 34), 700 by 70. A hidden status line adds nothing, so the floor grows only while there is a
    // message.
    void paintEvent(QPaintEvent*) override {
        QRect header;
        for (const QWidget* text : header_) {
            if (text->isVisible()) {
                // The texts are laid out in the column's holder, not directly in the page, so
                // their own positions would miss the page's margins. mapTo needs the page to be an
                // ancestor of each text.
                header |= QRect(text->mapTo(this, QPoint()), text->size());
            }
        }
        // Empty when no header was set or none of its texts is visible; then no painter is opened.
        if (!header.isEmpty()) {
            QPainter painter(this);
            kit::paintTextFloor(painter, QRectF(header));
        }
    }

  private:
    std::vector<QWidget*> header_;
};

using kit::qtText;

QString preferencesText(std::string_view key, std::string_view english) {
    return qtText(platform::L(key, english));
}

// The column stops growing here. In a page 1000 wide the side margins leave 1000 - 104 = 896, and
// the column takes 760 of it.
constexpr int kColumnMaxWidth = 760;
const Color kConfirmationGreen = colorFromHex("4DFFA1");
// Components run from 0 to 1. The divisor must stay a floating-point number: 52 / 255 in integers
// would be 0.
const Color kSystemGreen{52 / 255.0, 199 / 255.0, 89 / 255.0, 1};
const Color kSystemOrange{1.0, 149 / 255.0, 0.0, 1};

// Hands back two things: the card, and through `column` the layout to fill, whose old value is
// overwritten. The card owns the layout, so callers must not delete it.
kit::GlassCard* card(QWidget* parent, QVBoxLayout*& column) {
    auto* glass = new kit::GlassCard(16, parent);
    column = new QVBoxLayout(glass);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(16);
    return glass;
}

// The "1" of the one step to take.
class StepBadge final : public QWidget {
  public:
    // A fixed square, so that the ellipse drawn over the whole rectangle is a circle.
    explicit StepBadge(QWidget* parent) : QWidget(parent) { setFixedSize(22, 22); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // No outline around the disc. The pen has to be set again below, or the digit would not be
        // drawn.
        painter.setPen(Qt::NoPen);
        painter.setBrush(kit::toQColor(vividPurpleColor().withOpacity(0.7)));
        painter.drawEllipse(QRectF(rect()));
        painter.setPen(kit::white(1));
        painter.setFont(kit::systemFont(11, FontWeight::bold, FontDesign::rounded));
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("1"));
    }
};

// The returned layout belongs to nobody until the caller adds it to a column. The hint takes the
// stretch, so it wraps in the room that is left and keeps `trailing` at the right edge.
QHBoxLayout* hintRow(const char* symbol, const QString& hint, QWidget* trailing, QWidget* parent) {
    auto* row = new QHBoxLayout();
    row->setSpacing(10);
    row->addWidget(new SymbolView(symbol, 12, tertiaryTextColor(), QSize(16, 16), parent));
    row->addWidget(wrappingLabel(hint, 13, FontWeight::medium, secondaryTextColor(), parent), 1);
    row->addSpacing(8);
    row->addWidget(trailing);
    return row;
}

}  // namespace

// The order here matters: the missing services are filled in, then the model is made, then the
// cards that read it, then the sheet's host, and last the connection and the first refresh.
PreferencesView::PreferencesView(PreferencesPageServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
    setObjectName(QStringLiteral("preferencesPage"));
    // A copy is filled in and given to the model, so services_.environment still holds what the
    // caller passed. The gaps must be closed before the move into the model below.
    PreferencesEnvironment environment = services_.environment;
    if (!environment.copyText) {
        environment.copyText = copyTextToClipboard;
    }
    if (!environment.revealFile) {
        environment.revealFile = revealInFileManager;
    }
    if (!services_.savePath) {
        services_.savePath = fileDialogSavePathProvider();
    }
    // Made before the cards, because the feedback card reads the support address from it while it
    // is being built.
    viewModel_ = std::make_unique<PreferencesViewModel>(std::move(environment));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither bar is shown, but the wheel still scrolls the page up and down.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    useDarkScrollBars(scroll);
    // The viewport and the page stay unfilled so that the window's field shows through behind the
    // cards.
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);

    auto* page = new PreferencesPage();
    page->setAutoFillBackground(false);
    auto* pageLayout = new QHBoxLayout(page);
    // The bottom margin is much larger than the top one, so the last card can be scrolled well
    // clear of the lower edge.
    pageLayout->setContentsMargins(52, 34, 52, 120);
    auto* holder = new QWidget(page);
    holder->setMaximumWidth(kColumnMaxWidth);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    // Aligned to the top, the holder keeps the height its content asks for and is not stretched
    // over a tall page.
    pageLayout->addWidget(holder, 1, Qt::AlignTop);
    pageLayout->addStretch(0);
    // The page was made without a parent; from here the scroll area owns it.
    scroll->setWidget(page);
    page->setAutoFillBackground(false);  // the scroll area turns it on

    auto* header = new QVBoxLayout();
    header->setSpacing(10);
    QLabel* title = textLabel(preferencesText("common.preferences", "Preferences"), 34,
                              FontWeight::medium, primaryTextColor(), holder);
    header->addWidget(title);
    QLabel* subtitle = wrappingLabel(
        preferencesText("commerce.preferences.subtitle",
                        "Manage system permissions here, and send us feedback when something isn't "
                        "working."),
        15, FontWeight::medium, secondaryTextColor(), holder);
    header->addWidget(subtitle);
    // What an action could not do, next to the header so it is seen whichever card asked.
    statusLine_ = wrappingLabel({}, 13, FontWeight::semibold, kSystemOrange, holder);
    statusLine_->setObjectName(QStringLiteral("statusLine"));
    // A hidden widget takes no room in a layout, so the header closes up until there is a message.
    statusLine_->hide();
    header->addWidget(statusLine_);
    // All three are handed over once, the status line included, since painting checks visibility
    // for itself.
    page->setHeader({title, subtitle, statusLine_});
    column->addLayout(header);
    // The card is made as a child of this view, but adding it to the column moves it under the
    // holder, and so into the scrolled page.
    column->addWidget(buildFullDiskAccessCard());
    // Without an updater selfUpdateCard_ stays null, so a caller of selfUpdateCard() has to test
    // it.
    if (services_.updater != nullptr) {
        selfUpdateCard_ = new SelfUpdateSettingsCard(
            std::make_unique<CheckForUpdatesViewModel>(*services_.updater), *services_.updater,
            services_.updater->automaticallyChecksForUpdates(), services_.defaults, holder);
        column->addWidget(selfUpdateCard_);
    }
    column->addWidget(buildFeedbackCard());
    column->addStretch(1);

    // The page's own host is created after the scroll area and therefore stacks above it. A host
    // given by the window may die before the page; the guarded pointer then turns null, which is
    // why each use tests it.
    sheetHost_ = services_.sheetHost != nullptr ? services_.sheetHost : new kit::OverlayHost(this);
    // Connected only now, when the widgets refresh writes to exist. changes_ is declared after
    // viewModel_, so it is destroyed first and never outlasts the signal it listens to.
    changes_ = viewModel_->changed.connect([this] { refresh(); });
    // Several labels were made with empty text and get their first words here.
    refresh();
}

// The sheet may lie on a host that the page does not own, so it would not go away with the page,
// and its callbacks hold `this`. It is therefore taken off the host and deleted at once, not left
// to the event loop.
PreferencesView::~PreferencesView() {
    if (sheet_ != nullptr) {
        if (sheetHost_ != nullptr) {
            sheetHost_->dismiss(sheet_);
        }
        delete sheet_.data();
    }
}

// Builds only the fixed parts of the card. The title, the description, the final icon and whether
// the instructions show depend on the permission and are set in refresh.
QWidget* PreferencesView::buildFullDiskAccessCard() {
    QVBoxLayout* column = nullptr;
    kit::GlassCard* glass = card(this, column);
    glass->setObjectName(QStringLiteral("fullDiskAccessCard"));

    auto* row = new QHBoxLayout();
    row->setSpacing(16);
    accessIcon_ = new IconCircle("lock.shield.fill", kSystemOrange, glass);
    row->addWidget(accessIcon_);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(5);
    accessTitle_ = textLabel({}, 18, FontWeight::semibold, primaryTextColor(), glass);
    accessTitle_->setObjectName(QStringLiteral("accessTitle"));
    accessDescription_ = wrappingLabel({}, 13, FontWeight::medium, secondaryTextColor(), glass);
    texts->addWidget(accessTitle_);
    texts->addWidget(accessDescription_);
    row->addLayout(texts, 1);
    auto* buttons = new QVBoxLayout();
    buttons->setSpacing(8);
    auto* settings = new kit::PillButton(
        "gearshape.fill",
        preferencesText("commerce.preferences.full_disk_access.open_system_settings",
                        "System Settings"),
        glass);
    settings->setObjectName(QStringLiteral("openSystemSettings"));
    connect(settings, &QAbstractButton::clicked, this,
            [this] { viewModel_->openFullDiskAccessSettings(); });
    auto* recheck =
        new TextButton(preferencesText("commerce.preferences.full_disk_access.recheck", "Recheck"),
                       12, FontWeight::semibold, tertiaryTextColor(), glass);
    recheck->setObjectName(QStringLiteral("recheck"));
    // Asks the model to look again. The handler reads no result: the card changes through refresh
    // once the model signals.
    connect(recheck, &QAbstractButton::clicked, this,
            [this] { viewModel_->checkFullDiskAccess(); });
    buttons->addWidget(settings, 0, Qt::AlignRight);
    buttons->addWidget(recheck, 0, Qt::AlignRight);
    row->addLayout(buttons);
    column->addLayout(row);

    // The badge and its text share one widget, so that refresh can hide the whole step with one
    // call when access is granted.
    accessInstructions_ = new QWidget(glass);
    accessInstructions_->setObjectName(QStringLiteral("accessInstructions"));
    auto* steps = new QHBoxLayout(accessInstructions_);
    steps->setContentsMargins(0, 0, 0, 0);
    steps->setSpacing(10);
    steps->addWidget(new StepBadge(accessInstructions_));
    steps->addWidget(
        wrappingLabel(
            preferencesText("commerce.preferences.full_disk_access.instructions",
                            "In Privacy & Security > Full Disk Access, turn on Brivane, then "
                            "return here and recheck."),
            12, FontWeight::medium, tertiaryTextColor(), accessInstructions_),
        1);
    column->addWidget(accessInstructions_);
    return glass;
}

// The controls whose look follows the model are kept in members for refresh; the rest are locals
// owned by the card.
QWidget* PreferencesView::buildFeedbackCard() {
    QVBoxLayout* column = nullptr;
    kit::GlassCard* glass = card(this, column);
    glass->setObjectName(QStringLiteral("feedbackCard"));

    auto* heading = new QHBoxLayout();
    heading->setSpacing(16);
    heading->addWidget(new IconCircle("envelope.fill", primaryTextColor(), glass));
    auto* texts = new QVBoxLayout();
    texts->setSpacing(5);
    texts->addWidget(
        textLabel(preferencesText("commerce.preferences.feedback.title", "Feedback & Contact"), 18,
                  FontWeight::semibold, primaryTextColor(), glass));
    texts->addWidget(wrappingLabel(
        preferencesText(
            "commerce.preferences.feedback.description",
            "If something is not working or you want a feature, email us. The email "
            "automatically includes version and system information to help diagnose the "
            "issue."),
        13, FontWeight::medium, secondaryTextColor(), glass));
    heading->addLayout(texts, 1);
    auto* send = new kit::PillButton(
        "paperplane.fill", preferencesText("commerce.preferences.feedback.send", "Send Feedback"),
        glass);
    send->setObjectName(QStringLiteral("sendFeedback"));
    connect(send, &QAbstractButton::clicked, this, [this] { viewModel_->composeFeedbackMail(); });
    heading->addWidget(send);
    column->addLayout(heading);

    auto* address = new QHBoxLayout();
    address->setSpacing(10);
    address->addWidget(new SymbolView("envelope", 12, tertiaryTextColor(), QSize(16, 16), glass));
    // The address is read once, here. refresh does not rewrite this label, so a later change of
    // address would not show.
    QLabel* addressText = textLabel(qtText(viewModel_->supportAddress()), 13, FontWeight::semibold,
                                    secondaryTextColor(), glass, FontDesign::monospaced);
    // Lets the address be selected and copied by hand, besides the button.
    addressText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    address->addWidget(addressText);
    copyButton_ = new TextButton(preferencesText("common.copy", "Copy"), 12, FontWeight::semibold,
                                 tertiaryTextColor(), glass);
    copyButton_->setObjectName(QStringLiteral("copyAddress"));
    connect(copyButton_, &QAbstractButton::clicked, this,
            [this] { viewModel_->copySupportAddress(); });
    address->addWidget(copyButton_);
    address->addStretch(1);
    column->addLayout(address);

    // Made before its row, because hintRow only places the widget it is given.
    reviewButton_ = new TextButton(
        preferencesText("commerce.preferences.feedback.diagnostics.review", "Review & Export"), 12,
        FontWeight::semibold, tertiaryTextColor(), glass);
    reviewButton_->setObjectName(QStringLiteral("reviewAndExport"));
    // Only starts the building of the report. The sheet opens later, when the model has a payload
    // and refreshSheet sees it.
    connect(reviewButton_, &QAbstractButton::clicked, this,
            [this] { viewModel_->buildDiagnosticsPreview(); });
    column->addLayout(
        hintRow("stethoscope",
                preferencesText("commerce.preferences.feedback.diagnostics.hint",
                                "Cleanup not as expected? Export a detailed report \u2014 you "
                                "can preview it before sending."),
                reviewButton_, glass));

    purgeButton_ = new TextButton(preferencesText("commerce.preferences.diagnostics.purge.button",
                                                  "Clear diagnostic data now"),
                                  12, FontWeight::semibold, tertiaryTextColor(), glass);
    purgeButton_->setObjectName(QStringLiteral("purgeDiagnostics"));
    connect(purgeButton_, &QAbstractButton::clicked, this,
            [this] { viewModel_->purgeDiagnosticsData(); });
    column->addLayout(
        hintRow("trash",
                preferencesText("commerce.preferences.diagnostics.purge.hint",
                                "Diagnostic data is kept on this Mac only as a backup and "
                                "auto-expires. You can remove it now."),
                purgeButton_, glass));
    // A failed purge is told right under its own button, apart from the header's status line.
    purgeFailure_ = wrappingLabel({}, 12, FontWeight::medium, kSystemOrange, glass);
    purgeFailure_->setObjectName(QStringLiteral("purgeFailure"));
    purgeFailure_->hide();
    column->addWidget(purgeFailure_);
    return glass;
}

// Can be null once a host given by the window has been destroyed.
kit::OverlayHost* PreferencesView::sheetHost() const {
    return sheetHost_;
}

void PreferencesView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, such as a minimised window being restored.
    // Only a show made by the program, like switching to this page, looks at the permission again;
    // coming back from System Settings in an open window needs the Recheck button.
    if (!event->spontaneous()) {
        viewModel_->checkFullDiskAccess();
    }
}

// Writes the whole state each time without asking what changed, so it may run for any signal and
// any number of times with the same result. Both sides of each choice are written, because a
// widget still carries whatever the last run left on it.
void PreferencesView::refresh() {
    const bool granted = viewModel_->hasFullDiskAccess();
    accessIcon_->setSymbol(granted ? "checkmark.shield.fill" : "lock.shield.fill",
                           granted ? kSystemGreen : kSystemOrange);
    accessTitle_->setText(
        granted ? preferencesText("commerce.preferences.full_disk_access.title.enabled",
                                  "Full Disk Access Enabled")
                : preferencesText("commerce.preferences.full_disk_access.title.enable",
                                  "Enable Full Disk Access"));
    accessDescription_->setText(
        granted
            ? preferencesText("commerce.preferences.full_disk_access.description.enabled",
                              "System caches, logs, and App Store download caches can be scanned "
                              "completely.")
            : preferencesText(
                  "commerce.preferences.full_disk_access.description.missing",
                  "Without permission, macOS hides system caches and some app caches."));
    accessInstructions_->setVisible(!granted);

    // The confirmation lasts as long as the model's flag. When the flag drops, the next run puts
    // back both the word and the colour.
    const bool copied = viewModel_->didCopyEmail();
    copyButton_->setText(copied ? preferencesText("common.copied", "Copied")
                                : preferencesText("common.copy", "Copy"));
    copyButton_->setTextColor(copied ? kConfirmationGreen : tertiaryTextColor());
    // The two words differ in width, so the layout is told to ask for the button's size again.
    copyButton_->updateGeometry();

    const bool cleared = viewModel_->didClearDiagnostics();
    purgeButton_->setText(
        cleared ? preferencesText("commerce.preferences.diagnostics.purge.done", "Cleared")
                : preferencesText("commerce.preferences.diagnostics.purge.button",
                                  "Clear diagnostic data now"));
    purgeButton_->setTextColor(cleared ? kConfirmationGreen : tertiaryTextColor());
    purgeButton_->updateGeometry();
    // The text is emptied as well as hidden when there is no failure, so no old message stays in
    // the label.
    const auto& failure = viewModel_->purgeFailure();
    purgeFailure_->setText(failure ? qtText(*failure) : QString());
    purgeFailure_->setVisible(failure.has_value());

    const auto& status = viewModel_->statusMessage();
    statusLine_->setText(status ? qtText(*status) : QString());
    statusLine_->setVisible(status.has_value());

    // Disabled while a report is being built, so a second click cannot ask for another one
    // meanwhile.
    reviewButton_->setEnabled(!viewModel_->isBuildingDiagnostics());
    refreshSheet();
}

// Brings the sheet in line with the payload: a stale sheet goes, a missing one is made, and the
// save failure is passed on. If sheet A is up and the payload becomes B, one call removes A and
// presents B. With the same id the sheet stays as it is, with its scroll position, and only the
// failure text changes.
void PreferencesView::refreshSheet() {
    const auto& payload = viewModel_->diagnosticsPayload();
    if (sheet_ != nullptr && (!payload || payload->id != sheet_->payloadID())) {
        if (sheetHost_ != nullptr) {
            sheetHost_->dismiss(sheet_);
        }
        // This can run inside a click on the sheet's own button: "Not now" calls the model, which
        // signals, which leads here. Deleting at once would destroy the button while its handler
        // is still running.
        sheet_->deleteLater();
        // Cleared by hand, because the guarded pointer turns null only when the deletion really
        // happens, and the next test needs it null now.
        sheet_ = nullptr;
    }
    // Without a host no sheet is made; the payload simply stays in the model.
    if (payload && sheet_ == nullptr && sheetHost_ != nullptr) {
        sheet_ = new Tier2DiagnosticsPreviewSheet(
            *payload, viewModel_->supportAddress(), [this] { askWhereToSave(); },
            [this] { viewModel_->closeDiagnosticsPreview(); });
        // Escape dismisses the sheet, as "Not now" does.
        sheetHost_->present(sheet_, QColor(0, 0, 0, 90), 10,
                            {[this] { viewModel_->closeDiagnosticsPreview(); }, {}});
    }
    // Reached for a new sheet and a kept one alike. An empty failure takes away the message of an
    // earlier attempt.
    if (sheet_ != nullptr) {
        sheet_->setSaveFailure(viewModel_->saveFailure());
    }
}

// Runs when the sheet's save button is pressed. It only finds a path; writing the report is left
// to the model.
void PreferencesView::askWhereToSave() {
    const std::string address = viewModel_->supportAddress();
    // The message depends on how many items the report names. Should the payload be gone by now,
    // the count is 0 and the message is the one for a report without paths.
    const SavePanelRequest request{
        qtText(std::string(kDiagnosticsReportFileName)),
        qtText(diagnosticsSavePanelMessage(
            viewModel_->diagnosticsPayload() ? viewModel_->diagnosticsPayload()->notableCount : 0,
            address)),
    };
    // The answer may come after the page has been destroyed, so the callback holds a guarded
    // pointer, not `this`, and tests it before use.
    services_.savePath(window(), request,
                       [page = QPointer<PreferencesView>(this)](std::optional<std::string> path) {
                           // A cancelled panel leaves everything, the sheet included.
                           if (page != nullptr && path) {
                               // If this fails, the reason comes back as the model's saveFailure
                               // and refreshSheet shows it in the sheet, which stays open for
                               // another try.
                               page->viewModel_->saveDiagnosticsReport(*path);
                           }
                       });
}

// Out of line: the guarded pointer needs the sheet's whole type.
Tier2DiagnosticsPreviewSheet* PreferencesView::sheet() const {
    return sheet_;
}

// Returns a plain QWidget, so the window needs no knowledge of the class. With a null parent the
// caller owns the page.
QWidget* makePreferencesPage(PreferencesPageServices services, QWidget* parent) {
    return new PreferencesView(std::move(services), parent);
}

}  // namespace brivane::settings
