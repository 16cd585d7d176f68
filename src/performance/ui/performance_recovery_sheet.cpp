/*
 * Draws the card that lists disabled launch and login items and lets the user restore, discard or
 * clear them. Changes of the view model, apart from the display path, run refresh(), which renews
 * texts and visibility, matches the row widgets to the two record lists and opens or closes the
 * confirmation alert. Clicks go the other way, as calls on the view model, and don't alter the
 * rows themselves. The switch is loaded differently: prepare() alone sets its position, while
 * refresh() just enables or disables it.
 */
#include "performance/ui/performance_recovery_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/kit/alert.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/painting.h"
#include "app/kit/paragraph_label.h"
#include "app/kit/scroll_bars.h"
#include "app/kit/symbols.h"
#include "performance/ui/performance_widgets.h"
#include "performance/viewmodel/performance_optimization_view_model.h"
#include "performance/viewmodel/performance_screen_values.h"
#include "performance/viewmodel/performance_texts.h"
#include "platform/text/local_date_format.h"
#include "platform/text/localization.h"

namespace brivane::performance::ui {

using kit::hexColor;
using kit::qtText;
using platform::L;

namespace {

QColor black(double opacity) {
    return QColor::fromRgbF(0, 0, 0, static_cast<float>(opacity));
}

// Plain text is forced because the label would otherwise guess the format, and an item's name that
// holds tags would be rendered as rich text. The colour goes through the palette, so it applies to
// this label's own text role.
QLabel* sheetText(const QString& text, double size, FontWeight weight, QColor color,
                  QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(kit::systemFont(size, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// The sheet's buttons: an outlined capsule, or the pink gradient (pale while blocked).
class SheetButton final : public PerformanceButtonBase {
  public:
    enum class Kind { outline, gradient };
    SheetButton(Kind kind, const QString& text, double size, double padX, QWidget* parent)
        : PerformanceButtonBase(parent), kind_(kind), padX_(padX) {
        setText(text);
        setFont(kit::systemFont(size, FontWeight::semibold));
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // Changes the look alone. Whether the button can be pressed is set apart from this with
    // setEnabled(), and a row has to keep the two in step.
    void setPale(bool pale) {
        pale_ = pale;
        update();
    }
    // Rounded up, so a fractional text width never costs the last letter: text 48.3 wide with a
    // padding of 16 needs 80.3 and gets 81. The height is the font's plus 8 above and 8 below.
    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + 2 * padX_)),
                     static_cast<int>(std::ceil(metrics.height() + 16)));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a point is taken off each side so that a one-point outline, which is centred on its
        // path, stays within the widget. The focus ring below adds it back and runs along the full
        // edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // Opacity is applied on top of the colours, so a blocked Restore button is both pale and
        // at 85 percent, while one that is restoring keeps the full pink at 85 percent. The
        // opacity stays set for the text as well.
        if (!isEnabled())
            p.setOpacity(kind_ == Kind::gradient ? 0.85 : 0.5);
        if (kind_ == Kind::gradient) {
            QLinearGradient fill(box.topLeft(), box.bottomRight());
            fill.setColorAt(0, hexColor(pale_ ? "F0A6E6" : "E834D1"));
            fill.setColorAt(1, hexColor(pale_ ? "E78FDC" : "C600A8"));
            p.fillPath(kit::continuousRoundedRect(box, box.height() / 2), fill);
            if (isDown())
                p.fillPath(kit::continuousRoundedRect(box, box.height() / 2), black(0.12));
            p.setPen(Qt::white);
        } else {
            if (isDown())
                p.fillPath(kit::continuousRoundedRect(box, box.height() / 2), black(0.05));
            kit::strokeContinuousOutline(p, box, box.height() / 2, black(0.18));
            p.setPen(black(0.65));
        }
        if (showsFocusRing())
            kit::strokeContinuousOutline(p, box.adjusted(-0.5, -0.5, 0.5, 0.5), box.height() / 2,
                                         hexColor("C600A8", 0.8));
        p.setFont(font());
        p.drawText(box, Qt::AlignCenter, text());
    }

  private:
    Kind kind_;
    double padX_;
    bool pale_ = false;
};

// The switch of the BTM row.
class SheetSwitch final : public PerformanceButtonBase {
  public:
    explicit SheetSwitch(QWidget* parent) : PerformanceButtonBase(parent) {
        setCheckable(true);
        setFocusPolicy(Qt::StrongFocus);
        setFixedSize(38, 22);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled())
            p.setOpacity(0.45);
        // In the fixed 38 by 22 widget the track is 36 by 20 and starts at 1, 1. The knob is then
        // 16 across and starts at x = 3 when off and at 37 - 2 - 16 = 19 when on, which leaves 2
        // points to the track's end on either side.
        const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.fillPath(kit::continuousRoundedRect(track, track.height() / 2),
                   isChecked() ? hexColor("D92AC8") : black(0.15));
        if (showsFocusRing())
            kit::strokeContinuousOutline(p, track, track.height() / 2, hexColor("C600A8", 0.8));
        const double knob = track.height() - 4;
        const QRectF circle(isChecked() ? track.right() - 2 - knob : track.left() + 2,
                            track.top() + 2, knob, knob);
        QPainterPath shape;
        shape.addEllipse(circle);
        kit::paintShadow(p, shape, black(0.2), 2, QPointF(0, 1));
        p.fillPath(shape, Qt::white);
    }
};

// Returns the header and hands its count label back through `count`, which the caller keeps as a
// member. The label is empty until syncRows() writes the number of records.
QWidget* sectionHeader(const QString& title, QLabel*& count, QWidget* parent) {
    auto* header = new QWidget(parent);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(22, 14, 22, 6);
    row->setSpacing(8);
    row->addWidget(sheetText(title, 12, FontWeight::bold, black(0.55), header));
    count = sheetText({}, 11, FontWeight::semibold, black(0.5), header);
    count->setContentsMargins(6, 1, 6, 1);
    count->setAutoFillBackground(true);
    QPalette palette = count->palette();
    palette.setColor(QPalette::Window, black(0.06));
    count->setPalette(palette);
    row->addWidget(count);
    row->addStretch();
    return header;
}

// Built on the first call and kept for the life of the process, failure included: if the formatter
// can't be made, later calls get null without trying again. The pointer leads to static storage,
// so the caller must not delete it.
const platform::LocalDateFormatter* recordDateFormatter() {
    // One formatter for every row: the locale's medium date and short time.
    static const std::optional<platform::LocalDateFormatter> formatter =
        []() -> std::optional<platform::LocalDateFormatter> {
        try {
            return platform::LocalDateFormatter::fromSkeleton("yMMMdjmm");
        } catch (...) {
            return std::nullopt;
        }
    }();
    return formatter ? &*formatter : nullptr;
}

// Without a formatter the date is empty rather than an error, and the meta line is then put
// together without it.
QString recordDate(platform::WallTime time) {
    const auto* formatter = recordDateFormatter();
    return formatter != nullptr ? qtText(formatter->format(time)) : QString();
}

// The two kinds of record, each to its own call.
void requestDiscard(PerformanceOptimizationViewModel& m, const DisabledLaunchItemRestoreEntry& e) {
    m.requestDiscardDisabledLaunchItem(e);
}
void requestDiscard(PerformanceOptimizationViewModel& m, const DisabledLoginItemRestoreEntry& e) {
    m.requestDiscardDisabledLoginItem(e);
}
// The overloads on the entry's type let the shared row code in syncRows() make the same call for
// both lists.
void restore(PerformanceOptimizationViewModel& m, const DisabledLaunchItemRestoreEntry& e) {
    m.restoreDisabledLaunchItem(e);
}
void restore(PerformanceOptimizationViewModel& m, const DisabledLoginItemRestoreEntry& e) {
    m.restoreDisabledLoginItem(e);
}

}  // namespace

// Rows.

PerformanceRecoveryRow::PerformanceRecoveryRow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("recoveryRow"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(22, 14, 22, 14);
    row->setSpacing(12);
    auto* info = new QVBoxLayout;
    info->setSpacing(4);
    // The labels start empty; set() fills them, for a new row as well as for one that is kept.
    title_ = sheetText({}, 14, FontWeight::semibold, black(0.9), this);
    path_ = sheetText({}, 11, FontWeight::regular, black(0.5), this);
    // The texts give way to the buttons, which keep their size.
    for (QLabel* label : {title_, path_})
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    meta_ = sheetText({}, 11, FontWeight::regular, black(0.4), this);
    // The reason a row is blocked gets a line of its own under the meta line: beside it,
    // it would push the buttons out of a 640-point sheet.
    status_ = sheetText({}, 11, FontWeight::regular, hexColor("C2185B"), this);
    status_->setObjectName(QStringLiteral("blockedStatus"));
    status_->setWordWrap(true);
    for (QLabel* label : {meta_, status_})
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    info->addWidget(title_);
    info->addWidget(path_);
    info->addWidget(meta_);
    info->addWidget(status_);
    // The stretch gives the spare width to the texts, so the buttons stay at the right edge at the
    // size they ask for.
    row->addLayout(info, 1);
    remove_ =
        new SheetButton(SheetButton::Kind::outline,
                        qtText(L("common.remove_from_list", "Remove from List")), 12, 12, this);
    remove_->setObjectName(QStringLiteral("removeFromListButton"));
    restore_ = new SheetButton(SheetButton::Kind::gradient, qtText(L("common.restore", "Restore")),
                               13, 16, this);
    restore_->setObjectName(QStringLiteral("restoreButton"));
    row->addWidget(remove_);
    row->addWidget(restore_);
    outer->addLayout(row);
    auto* line = new QWidget(this);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    // The line is a filled widget one point high, and the product gives it an opacity of 4
    // percent.
    palette.setColor(QPalette::Window, black(0.08 * 0.5));
    line->setPalette(palette);
    outer->addWidget(line);
}

// Sets each value anew, whatever the row showed before, because a row is kept across refreshes and
// nothing of its former state may linger.
void PerformanceRecoveryRow::set(const Values& values) {
    // The label receives the shortened title, so title() returns it with the ellipsis when the
    // name is wider than 300 points.
    title_->setText(QFontMetrics(title_->font()).elidedText(values.title, Qt::ElideRight, 300));
    // The label holds only a shortened form, so the whole path is kept apart from it and also goes
    // into the tooltip.
    fullPath_ = values.path;
    // Cut in the middle, so both the start of the path and the file name at its end remain
    // readable.
    path_->setText(kit::elidedMiddle(values.path, path_->font(), 300));
    path_->setToolTip(kit::plainToolTip(values.path));
    meta_->setText(values.meta);
    status_->setText(values.blocked ? values.blockedStatus : QString());
    status_->setVisible(values.blocked);
    // A record being restored can't be removed at the same time, but a blocked one can: removal is
    // the way to get rid of a record that can't be restored.
    remove_->setEnabled(!values.inFlight);
    remove_->setToolTip(kit::plainToolTip(values.removeHelp));
    restore_->setText(values.inFlight ? qtText(L("common.restoring", "Restoring..."))
                                      : qtText(L("common.restore", "Restore")));
    // The two captions differ in width and the button has a fixed size policy, so the layout must
    // ask for its size hint again.
    restore_->updateGeometry();
    // Needs both conditions: one in flight must not be started twice, and a blocked one has
    // nowhere to go back to.
    restore_->setEnabled(!values.inFlight && !values.blocked);
    // The cast holds because the constructor makes this button a SheetButton. Pale marks a blocked
    // row only; a row in flight is disabled but keeps its colour.
    static_cast<SheetButton*>(restore_)->setPale(values.blocked);
    restore_->setToolTip(kit::plainToolTip(values.restoreHelp));
}

QString PerformanceRecoveryRow::title() const {
    return title_->text();
}

// isHidden() tells whether the label itself was hidden, so the reason can be read even while the
// sheet is not on screen. isVisible() would be false then.
QString PerformanceRecoveryRow::blockedStatus() const {
    return status_->isHidden() ? QString() : status_->text();
}

// The sheet.

PerformanceDisabledItemsSheet::PerformanceDisabledItemsSheet(
    std::shared_ptr<PerformanceOptimizationViewModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    setObjectName(QStringLiteral("disabledItemsSheet"));
    setFixedSize(640, 560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(22, 20, 22, 20);
    header->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(sheetText(qtText(L("performance.recovery.entry_title", "Disabled Items")), 20,
                               FontWeight::bold, black(0.9), this));
    texts->addWidget(new kit::ParagraphLabel(qtText(recoverySheetBody()),
                                             kit::systemFont(13, FontWeight::regular), black(0.55),
                                             0, this));
    header->addLayout(texts, 1);
    auto* closeButton =
        new PerformancePlainButton("xmark.circle.fill", {}, 18, black(0.35), 0, this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setToolTip(kit::plainToolTip(qtText(L("common.close_esc_help", "Close (Esc)"))));
    connect(closeButton, &QAbstractButton::clicked, this, [this] { close(); });
    header->addWidget(closeButton, 0, Qt::AlignTop);
    column->addLayout(header);

    toast_ = new QWidget(this);
    toast_->setObjectName(QStringLiteral("recoveryToast"));
    toast_->setAutoFillBackground(true);
    {
        QPalette palette = toast_->palette();
        QColor tint = hexColor("F6EEF7", 0.55);
        palette.setColor(QPalette::Window, tint);
        toast_->setPalette(palette);
        auto* row = new QHBoxLayout(toast_);
        row->setContentsMargins(22, 10, 22, 10);
        row->setSpacing(8);
        auto* seal = new PerformanceSymbolView(16, 13, toast_);
        seal->set("checkmark.seal.fill", hexColor("D92AC8"));
        row->addWidget(seal);
        toastText_ = sheetText({}, 12.5, FontWeight::semibold, black(0.78), toast_);
        toastText_->setWordWrap(true);
        row->addWidget(toastText_, 1);
    }
    column->addWidget(toast_);

    auto* btm = new QWidget(this);
    btm->setAutoFillBackground(true);
    {
        QPalette palette = btm->palette();
        palette.setColor(QPalette::Window, hexColor("FAF7FB"));
        btm->setPalette(palette);
        auto* row = new QHBoxLayout(btm);
        row->setContentsMargins(22, 12, 22, 12);
        row->setSpacing(10);
        switch_ = new SheetSwitch(btm);
        switch_->setObjectName(QStringLiteral("btmSwitch"));
        // `toggled` also fires when code sets the switch, not just on a click, which is why
        // prepare() blocks its signals.
        connect(switch_, &QAbstractButton::toggled, this,
                [this](bool on) { model_->setBTMEnrichmentFallbackEnabled(on); });
        row->addWidget(switch_, 0, Qt::AlignTop);
        auto* words = new QVBoxLayout;
        words->setSpacing(3);
        btmTitle_ = sheetText({}, 13, FontWeight::semibold, black(0.85), btm);
        btmBody_ = new kit::ParagraphLabel({}, kit::systemFont(11, FontWeight::regular),
                                           black(0.55), 0, btm);
        words->addWidget(btmTitle_);
        words->addWidget(btmBody_);
        row->addLayout(words, 1);
    }
    column->addWidget(btm);
    auto* line = new QWidget(this);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    {
        QPalette palette = line->palette();
        palette.setColor(QPalette::Window, black(0.1));
        line->setPalette(palette);
    }
    column->addWidget(line);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The list takes the viewport's width, so the rows shrink to it and their texts give way. With
    // the horizontal bar off, anything wider could not be reached.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    listArea_ = new QWidget;
    listArea_->setObjectName(QStringLiteral("recoveryList"));
    listArea_->setAutoFillBackground(true);
    {
        QPalette palette = listArea_->palette();
        palette.setColor(QPalette::Window, Qt::white);
        listArea_->setPalette(palette);
    }
    listColumn_ = new QVBoxLayout(listArea_);
    listColumn_->setContentsMargins(0, 0, 0, 0);
    listColumn_->setSpacing(0);
    backgroundHeader_ = sectionHeader(
        qtText(L("performance.recovery.section.background_items", "Disabled Background Items")),
        backgroundCount_, listArea_);
    loginHeader_ =
        sectionHeader(qtText(L("performance.recovery.section.login_items", "Disabled Login Items")),
                      loginCount_, listArea_);
    // The order is fixed: each header stands right before the place for its rows, and the stretch
    // comes last. syncRows() finds the insertion point from the header's index, and the stretch
    // keeps a short list at the top.
    listColumn_->addWidget(backgroundHeader_);
    listColumn_->addWidget(loginHeader_);
    listColumn_->addStretch();
    scroll->setWidget(listArea_);
    column->addWidget(scroll, 1);
    scrollArea_ = scroll;

    // Takes the same stretch as the scroll area. refresh() shows exactly one of the two, so the
    // footer stays in place whether or not there are records.
    empty_ = new QWidget(this);
    empty_->setObjectName(QStringLiteral("recoveryEmpty"));
    {
        auto* emptyColumn = new QVBoxLayout(empty_);
        emptyColumn->setContentsMargins(40, 0, 40, 0);
        emptyColumn->setSpacing(10);
        emptyColumn->addStretch();
        auto* tray = new PerformanceSymbolView(42, 36, empty_);
        tray->set("tray", black(0.28));
        emptyColumn->addWidget(tray, 0, Qt::AlignHCenter);
        emptyColumn->addWidget(
            sheetText(qtText(L("performance.recovery.empty.title", "No restorable items")), 15,
                      FontWeight::semibold, black(0.5), empty_),
            0, Qt::AlignHCenter);
        auto* body = new kit::ParagraphLabel(
            qtText(L("performance.recovery.empty.body",
                     "Items appear here after you disable something in Background Items or "
                     "remove an item from Login Items.")),
            kit::systemFont(12, FontWeight::regular), black(0.4), 0, empty_);
        body->setAlignment(Qt::AlignHCenter);
        emptyColumn->addWidget(body);
        emptyColumn->addStretch();
    }
    column->addWidget(empty_, 1);

    auto* footer = new QWidget(this);
    footer->setAutoFillBackground(true);
    {
        QPalette palette = footer->palette();
        palette.setColor(QPalette::Window, hexColor("F7F6FA"));
        footer->setPalette(palette);
        auto* row = new QHBoxLayout(footer);
        row->setContentsMargins(22, 12, 22, 12);
        row->setSpacing(10);
        clearAll_ = new SheetButton(SheetButton::Kind::outline,
                                    qtText(L("common.clear_all", "Clear All")), 12, 14, footer);
        clearAll_->setObjectName(QStringLiteral("clearAllButton"));
        clearAll_->setToolTip(kit::plainToolTip(qtText(clearAllHelp())));
        connect(clearAll_, &QAbstractButton::clicked, this,
                [this] { model_->requestClearDisabledLaunchItems(); });
        row->addWidget(clearAll_);
        row->addWidget(sheetText(qtText(L("common.close_esc_or_x", "Esc or x to close")), 11,
                                 FontWeight::regular, black(0.4), footer));
        row->addStretch();
        done_ = new SheetButton(SheetButton::Kind::gradient, qtText(L("common.done", "Done")), 13,
                                18, footer);
        done_->setObjectName(QStringLiteral("doneButton"));
        connect(done_, &QAbstractButton::clicked, this, [this] { close(); });
        row->addWidget(done_);
    }
    column->addWidget(footer);

    // The display path appears nowhere on the sheet and changes many times a second during a scan,
    // so it is kept from rebuilding the rows.
    subscription_ = model_->changed.connect([this](PerformanceViewModelField field) {
        if (field == PerformanceViewModelField::currentDisplayPath)
            return;
        refresh();
    });
    // Fills the sheet before it is first shown, as the signal brings only later changes.
    prepare();
}

// The signals are blocked because setting the switch would otherwise write the value just read
// back to the view model as if the user had chosen it. The block lasts to the end of the method.
// This must run before a showing that should reflect the setting, since refresh() leaves the
// position alone.
void PerformanceDisabledItemsSheet::prepare() {
    const QSignalBlocker quiet(switch_);
    switch_->setChecked(model_->isBTMEnrichmentEnabled());
    refresh();
}

// The alert asks about records on this sheet, so it doesn't stay open after the sheet is gone.
PerformanceDisabledItemsSheet::~PerformanceDisabledItemsSheet() {
    if (confirmation_ != nullptr)
        confirmation_->close();
}

// Takes the place of QWidget::close() for the cross and the Done button. It hides nothing by
// itself: it makes the same request as the overlay's close handlers, and the host takes the sheet
// down.
void PerformanceDisabledItemsSheet::close() {
    model_->closeDisabledItemsSheet();
}

QString PerformanceDisabledItemsSheet::btmTitle() const {
    return btmTitle_->text();
}

// The widget is rectangular, so the rounded card is painted by hand; the corners outside the path
// are left unpainted.
void PerformanceDisabledItemsSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(kit::continuousRoundedRect(QRectF(rect()), 14), Qt::white);
}

void PerformanceDisabledItemsSheet::refresh() {
    const auto& model = *model_;
    const auto& toast = model.disabledLaunchItemToast();
    toast_->setVisible(toast.has_value());
    // An absent toast becomes an empty text; its strip is hidden by then and takes no room in the
    // column.
    toastText_->setText(qtText(toast.value_or("")));

    const bool ready = model.helperMonitorSnapshot().isReadyForXPC();
    const auto texts = btmRowTexts(ready);
    btmTitle_->setText(qtText(texts.title));
    btmBody_->setText(qtText(texts.body));
    // Disabled while the helper reads the database; the switch keeps its position.
    switch_->setEnabled(!ready);

    syncRows();
    // Both lists must be empty for the empty page; one login item is enough to bring back the
    // scroll area.
    const bool none = model.disabledLaunchItems().empty() && model.disabledLoginItems().empty();
    scrollArea_->setVisible(!none);
    empty_->setVisible(none);
    // Follows the launch items alone, as its request does: with two login items and no launch
    // item, the list shows but the button doesn't.
    clearAll_->setVisible(!model.disabledLaunchItems().empty());
    syncConfirmation();
}

void PerformanceDisabledItemsSheet::syncRows() {
    const auto& model = *model_;
    // The separator is added only behind a date, so a missing date doesn't leave the meta line
    // starting with a dot.
    const auto whenMade = [](platform::WallTime time) {
        const QString date = recordDate(time);
        return date.isEmpty() ? QString() : date + QStringLiteral(" · ");
    };
    // Records kept are updated; new ones get a row; gone ones lose theirs.
    const auto sync = [this](auto& rows, const auto& entries, QWidget* after, auto values) {
        std::map<platform::Uuid, PerformanceRecoveryRow*> kept;
        int position = listColumn_->indexOf(after) + 1;
        for (const auto& entry : entries) {
            const auto id = entry.manifest.id;
            auto found = rows.find(id);
            PerformanceRecoveryRow* row = nullptr;
            if (found != rows.end()) {
                row = found->second;
                // Taken out of the old map once matched, so that what remains after the loop is
                // exactly the rows whose records are gone.
                rows.erase(found);
            } else {
                row = new PerformanceRecoveryRow(listArea_);
                // The handlers keep a copy of the entry from when the row was made, and later
                // passes change only what set() displays. With the row as context, the connections
                // end when it is deleted.
                connect(row->removeButton(), &QAbstractButton::clicked, row,
                        whileAlive(model_, [entry](auto& m) { requestDiscard(m, entry); }));
                connect(row->restoreButton(), &QAbstractButton::clicked, row,
                        whileAlive(model_, [entry](auto& m) { restore(m, entry); }));
            }
            // Kept rows are inserted again too, which puts them in the order of the entries. Rows
            // already placed stand before `position`, so a kept one comes from there or further
            // down, and taking it out doesn't shift the slot.
            listColumn_->insertWidget(position++, row);
            row->set(values(entry));
            // A child made under a parent that is already visible stays hidden until it is shown.
            row->show();
            kept[id] = row;
        }
        // Deleting the widget also takes it out of the layout, so the rows and headers below close
        // up.
        for (auto& [id, row] : rows)
            delete row;
        rows = std::move(kept);
    };
    // A header goes with its list, so a section without records leaves neither a title nor a zero
    // count behind.
    backgroundHeader_->setVisible(!model.disabledLaunchItems().empty());
    backgroundCount_->setText(QString::number(model.disabledLaunchItems().size()));
    sync(launchRows_, model.disabledLaunchItems(), backgroundHeader_,
         [&](const DisabledLaunchItemRestoreEntry& entry) {
             PerformanceRecoveryRow::Values v;
             v.title = qtText(entry.displayName());
             v.path = qtText(entry.manifest.originalPath);
             v.meta = whenMade(entry.manifest.createdAt) + qtText(entry.manifest.launchdDomain);
             // For a launch item, blocked means that a new file stands at the original path, as
             // the help text below explains; restoring would collide with it.
             v.blocked = model.isBlocked(entry);
             v.blockedStatus = qtText(model.blockedStatusText(entry).value_or(""));
             // Looked up by record id, so a restore in progress disables the buttons of that one
             // row and leaves the others usable.
             v.inFlight = model.disabledLaunchItemRestoreInFlight().contains(entry.manifest.id);
             v.removeHelp = qtText(discardBackgroundItemHelp());
             v.restoreHelp = qtText(
                 v.blocked ? L("performance.recovery.restore_conflict.help",
                               "A new file already exists at the original location. Resolve the "
                               "conflict first, or remove this record from the list.")
                           : L("performance.recovery.restore_background.help",
                               "Put the backed-up plist back in its original location and reload "
                               "launchd."));
             return v;
         });
    loginHeader_->setVisible(!model.disabledLoginItems().empty());
    loginCount_->setText(QString::number(model.disabledLoginItems().size()));
    sync(loginRows_, model.disabledLoginItems(), loginHeader_,
         [&](const DisabledLoginItemRestoreEntry& entry) {
             PerformanceRecoveryRow::Values v;
             v.title = qtText(entry.manifest.name);
             v.path = qtText(entry.manifest.originalPath);
             v.meta = whenMade(entry.manifest.createdAt) + QStringLiteral("AppleScript");
             // For a login item the obstacle is the reverse: the original app is missing, so there
             // is nothing to add back.
             v.blocked = model.isBlocked(entry);
             v.blockedStatus = qtText(model.blockedStatusText(entry).value_or(""));
             v.inFlight = model.disabledLoginItemRestoreInFlight().contains(entry.manifest.id);
             v.removeHelp = qtText(discardLoginItemHelp());
             v.restoreHelp = qtText(
                 v.blocked ? L("performance.recovery.restore_login_missing.help",
                               "The original app was uninstalled, so the login item cannot be "
                               "restored.")
                           : L("performance.recovery.restore_login.help",
                               "Add it back to System Settings > Login Items with AppleScript."));
             return v;
         });
}

// Walks the layout rather than the two maps, because the maps are ordered by id and the layout by
// what is on screen: launch items first, then login items. Headers fail the cast, and the stretch
// has no widget, which the cast turns into null as well.
std::vector<PerformanceRecoveryRow*> PerformanceDisabledItemsSheet::rows() const {
    std::vector<PerformanceRecoveryRow*> shown;
    for (int i = 0; i < listColumn_->count(); ++i) {
        if (auto* row = qobject_cast<PerformanceRecoveryRow*>(listColumn_->itemAt(i)->widget()))
            shown.push_back(row);
    }
    return shown;
}

void PerformanceDisabledItemsSheet::syncConfirmation() {
    const auto& pending = model_->pendingRecoveryConfirmation();
    // The id of the request already shown is remembered, so the many refreshes that happen while
    // the alert is open don't open it again. A different id means a new question, and the alert
    // for the old one is closed first.
    if (pending && confirmationShown_ != pending->id) {
        if (confirmation_ != nullptr)
            confirmation_->close();
        confirmationShown_ = pending->id;
        kit::AlertSpec spec{pending->title(),
                            pending->message(),
                            {{pending->confirmActionTitle(), kit::AlertButton::Role::destructive},
                             {L("common.cancel", "Cancel"), kit::AlertButton::Role::cancel}}};
        // Button 0 is the destructive one in the list above; any other result cancels the pending
        // action. The weak pointer keeps an open alert from holding the view model alive.
        confirmation_ = kit::openAlert(this, spec, [weak = std::weak_ptr(model_)](int chosen) {
            if (auto m = weak.lock())
                chosen == 0 ? m->confirmPendingRecoveryAction() : m->cancelPendingRecoveryAction();
        });
    } else if (!pending) {
        // Forgotten along with the request, so that the next one opens an alert even if it should
        // carry the same id. Closing here also covers a request withdrawn without a click in the
        // alert.
        confirmationShown_.reset();
        if (confirmation_ != nullptr)
            confirmation_->close();
    }
}

}  // namespace brivane::performance::ui
