/*
 * Shows the disabled launch and login items as a sheet where they can be restored or removed from
 * the list, and keeps it in step with the view model. Buttons, rows and the switch pass their
 * actions to the model; its changed signal leads back to refresh, which sets the toast, the
 * notice, the list or empty state and the confirmation alert from the model's state. The rows'
 * texts are not stored but asked for through a callback when the list needs them. The same drawing
 * helpers serve the footer's real buttons and the buttons painted inside the rows.
 */
#include "performance/ui/performance_disabled_launch_items_sheet.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "app/kit/alert.h"
#include "app/kit/animated_value.h"
#include "app/kit/disk_text.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/painting.h"
#include "app/kit/paragraph_label.h"
#include "app/kit/row_item_model.h"
#include "app/kit/scroll_bars.h"
#include "app/kit/symbols.h"
#include "performance/ui/performance_widgets.h"
#include "performance/viewmodel/performance_optimization_view_model.h"
#include "performance/viewmodel/performance_recovery_list_model.h"
#include "performance/viewmodel/performance_texts.h"
#include "platform/text/localization.h"

namespace brivane::performance::ui {

using kit::hexColor;
using kit::qtText;
using platform::L;
using Part = kit::RecoveryRowPart;
using Kind = PerformanceRecoveryListRow::Kind;

namespace {

QColor black(double opacity) {
    return QColor::fromRgbF(0, 0, 0, static_cast<float>(opacity));
}

// The sheet's quieter texts (counts, paths, dates, hints): black at 40 or 50 % is 2.8 or
// 3.9:1 on its white, too faint for their size; this reads 6:1 on white and its greys.
QColor quietText() {
    return black(0.62);
}

QLabel* sheetText(const QString& text, double size, FontWeight weight, QColor color,
                  QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // A QLabel guesses the format by default and would render a text that looks like markup as
    // rich text; this shows it as written.
    label->setTextFormat(Qt::PlainText);
    label->setFont(kit::systemFont(size, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, Qt::transparent);
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// A full-width band of the sheet in one colour, and the row that lays out its content.
QHBoxLayout* filledBand(QWidget* band, QColor color, int verticalMargin) {
    // The Window colour set below is painted only with auto fill on; a plain child widget
    // otherwise lets the sheet's white show through.
    band->setAutoFillBackground(true);
    QPalette palette = band->palette();
    palette.setColor(QPalette::Window, color);
    band->setPalette(palette);
    auto* row = new QHBoxLayout(band);
    row->setContentsMargins(22, verticalMargin, 22, verticalMargin);
    return row;
}

// The sheet's two button looks: an outlined capsule, or the pink gradient (pale while
// the record is blocked). Drawn by the footer's buttons and by the rows' delegate alike.
enum class ButtonLook { outline, gradient };

// What a button's drawing depends on. Pale matters to the gradient look alone. The footer's
// buttons leave pale and focused off, and the painted row buttons leave down off, so each caller
// uses part of it.
struct SheetButtonState {
    bool enabled = true;
    bool pale = false;
    bool down = false;
    bool focused = false;
};

QFont buttonFont(ButtonLook look) {
    return kit::systemFont(look == ButtonLook::gradient ? 13 : 12, FontWeight::semibold);
}

// Gives the footer's buttons their size hint and the row buttons their rectangles. Both sides are
// rounded up so the label is not cut: a gradient text 40.2 wide with padding of 16 needs 72.2 and
// gets 73.
QSize buttonSize(ButtonLook look, const QString& text, double padX) {
    const QFontMetricsF metrics(buttonFont(look));
    const double padY = look == ButtonLook::gradient ? 8 : 7;
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text) + 2 * padX)),
            static_cast<int>(std::ceil(metrics.height() + 2 * padY))};
}

void paintSheetButton(QPainter& p, const QRectF& rect, ButtonLook look, const QString& text,
                      const SheetButtonState& state) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Half a point of inset keeps the antialiased outline inside the given rectangle. The focus
    // ring further down goes back out to the full rectangle and so surrounds the button.
    const QRectF box = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = box.height() / 2;
    // Set before anything is drawn, the opacity covers fill, outline and label alike. A disabled
    // gradient button stays much stronger than a disabled outlined one, 0.85 against 0.5.
    if (!state.enabled)
        p.setOpacity(look == ButtonLook::gradient ? 0.85 : 0.5);
    if (look == ButtonLook::gradient) {
        QLinearGradient fill(box.topLeft(), box.bottomRight());
        fill.setColorAt(0, hexColor(state.pale ? "F0A6E6" : "E834D1"));
        fill.setColorAt(1, hexColor(state.pale ? "E78FDC" : "C600A8"));
        p.fillPath(kit::continuousRoundedRect(box, radius), fill);
        // The pressed look is a thin layer of black over the fill, drawn before the label so that
        // the text keeps its colour.
        if (state.down)
            p.fillPath(kit::continuousRoundedRect(box, radius), black(0.12));
        p.setPen(Qt::white);
    } else {
        if (state.down)
            p.fillPath(kit::continuousRoundedRect(box, radius), black(0.05));
        kit::strokeContinuousOutline(p, box, radius, black(0.18));
        p.setPen(black(0.65));
    }
    if (state.focused)
        kit::strokeContinuousOutline(p, box.adjusted(-0.5, -0.5, 0.5, 0.5), radius,
                                     hexColor("C600A8", 0.8));
    p.setFont(buttonFont(look));
    p.drawText(box, Qt::AlignCenter, text);
    p.restore();
}

// The footer's buttons.
class SheetButton final : public PerformanceButtonBase {
  public:
    SheetButton(ButtonLook look, const QString& text, double padX, QWidget* parent)
        : PerformanceButtonBase(parent), look_(look), padX_(padX) {
        setText(text);
        // The size hint and the painting both go by buttonFont and not by the widget's font, so a
        // different font set here alone would not change how the button looks.
        setFont(buttonFont(look));
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return buttonSize(look_, text(), padX_); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintSheetButton(p, QRectF(rect()), look_, text(), {isEnabled(), false, isDown(), false});
    }

  private:
    ButtonLook look_;
    double padX_;
};

// The switch of the BTM row.
class SheetSwitch final : public PerformanceButtonBase {
  public:
    // A checkable button whose toggled signal fires for a click and for setChecked alike; code
    // that merely shows a state has to block the signal.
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
        const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.fillPath(kit::continuousRoundedRect(track, track.height() / 2),
                   isChecked() ? hexColor("D92AC8") : black(0.15));
        // In the fixed size of 38 by 22 the track is 36 by 20 and the knob 16 across. Off, the
        // knob starts at 3; on, at 37 - 2 - 16 = 19, which leaves 2 of track around it at either
        // end.
        const double knob = track.height() - 4;
        const QRectF circle(isChecked() ? track.right() - 2 - knob : track.left() + 2,
                            track.top() + 2, knob, knob);
        QPainterPath shape;
        shape.addEllipse(circle);
        kit::paintShadow(p, shape, black(0.2), 2, QPointF(0, 1));
        p.fillPath(shape, Qt::white);
    }
};

// Row geometry: 22 across, 14 above and below a record; 14 above and 6 below a header.
constexpr int kPadX = 22;
constexpr int kPadY = 14;
constexpr int kButtonGap = 12;

// The record's and the section's fonts are shared by the height functions and the painting, so a
// change here moves both together.
QFont recordTitleFont() {
    return kit::systemFont(14, FontWeight::semibold);
}
QFont recordLineFont() {
    return kit::systemFont(11, FontWeight::regular);
}
QFont sectionFont() {
    return kit::systemFont(12, FontWeight::bold);
}
QFont badgeFont() {
    return kit::systemFont(11, FontWeight::semibold);
}

QString removeTitle() {
    return qtText(L("common.remove_from_list", "Remove from List"));
}

// Adds up the three lines as paintRecord stacks them, with 4 between them, and one more pixel for
// the divider. A title 17 tall and lines of 13.5 give 28 + 17 + 4 + 13.5 + 4 + 13.5 = 80, so the
// row is 81. A gap changed in one of the two functions must be changed in the other.
int recordHeight() {
    const QFontMetricsF line(recordLineFont());
    return static_cast<int>(std::ceil(2 * kPadY + QFontMetricsF(recordTitleFont()).height() + 4 +
                                      line.height() + 4 + line.height())) +
           1;
}

// The count's capsule is 2 taller than its text, so whichever of title and capsule is taller
// decides the height.
int sectionHeight() {
    return static_cast<int>(std::ceil(
        14 +
        std::max(QFontMetricsF(sectionFont()).height(), QFontMetricsF(badgeFont()).height() + 2) +
        6));
}

// A section's title, then its count in a capsule.
void paintSection(QPainter& p, const QModelIndex& index, const QRect& rect, int count) {
    const QString title = index.data(Qt::DisplayRole).toString();
    const QFontMetricsF metrics(sectionFont());
    // The middle of the title's line, not of the row, since the space above a section is larger
    // than below it. The capsule is centred on this line.
    const double middle = rect.top() + 14 + metrics.height() / 2;
    p.setFont(sectionFont());
    p.setPen(black(0.55));
    const double titleWidth = metrics.horizontalAdvance(title);
    // The extra 1 of width keeps a title that fits exactly from being clipped by rounding.
    p.drawText(QRectF(rect.left() + kPadX, rect.top() + 14, titleWidth + 1, metrics.height()),
               Qt::AlignLeft | Qt::AlignVCenter, title);
    const QString number = QString::number(count);
    const QFontMetricsF badge(badgeFont());
    // The capsule follows 8 after the title and has 6 on each side of the number, so it widens
    // with the digits.
    const QRectF capsule(rect.left() + kPadX + titleWidth + 8, middle - badge.height() / 2 - 1,
                         badge.horizontalAdvance(number) + 12, badge.height() + 2);
    p.fillPath(kit::continuousRoundedRect(capsule, capsule.height() / 2), black(0.06));
    p.setFont(badgeFont());
    p.setPen(quietText());
    p.drawText(capsule, Qt::AlignCenter, number);
}

// A record: its name, path and meta line at the leading edge, cut to the width the
// buttons leave, and its divider.
void paintRecord(QPainter& p, const QRect& rect, const kit::RecoveryRowLayout& row,
                 const PerformanceRecoveryRowTexts& texts) {
    // The button rectangles come from the row layout, which uses the sizes rowLook reports; the
    // texts here must be the ones measured there. A blocked record gets the pale gradient whether
    // or not its button is enabled.
    paintSheetButton(p, row.remove, ButtonLook::outline, removeTitle(),
                     {texts.removeEnabled, false, false, row.focused == Part::remove});
    paintSheetButton(p, row.restore, ButtonLook::gradient, qtText(texts.restoreTitle),
                     {texts.restoreEnabled, texts.blockedStatus.has_value(), false,
                      row.focused == Part::restore});
    const double left = row.text.left();
    const double width = row.text.width();
    const QFontMetricsF titleMetrics(recordTitleFont());
    const QFontMetricsF lineMetrics(recordLineFont());
    double y = row.text.top();
    p.setFont(recordTitleFont());
    p.setPen(black(0.9));
    p.drawText(QRectF(left, y, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               titleMetrics.elidedText(kit::nameText(texts.title), Qt::ElideRight, width));
    // The path on the next line is cut in the middle, so its beginning and the file name at its
    // end both stay readable; the title is cut at its end.
    y += titleMetrics.height() + 4;
    p.setFont(recordLineFont());
    p.setPen(quietText());
    p.drawText(QRectF(left, y, width, lineMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               lineMetrics.elidedText(kit::nameText(texts.path), Qt::ElideMiddle, width));
    y += lineMetrics.height() + 4;
    // The meta line: its texts 8 apart, a blocked record's status in its own colour; what
    // does not fit is cut at the end.
    double x = left;
    // Each text takes what the ones before it left. With 200 of width and a first text of 150, the
    // second starts at 158 and has 42; if it needs more, it is elided to 42, the next position is
    // 208, and the loop ends.
    for (const auto& run : recoveryMetaRuns(texts)) {
        const double room = left + width - x;
        if (room <= 0)
            break;
        const QString text = qtText(run.text);
        const double runWidth = std::min(room, lineMetrics.horizontalAdvance(text));
        p.setPen(run.blocked ? hexColor("C2185B") : quietText());
        p.drawText(QRectF(x, y, runWidth + 1, lineMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   lineMetrics.elidedText(text, Qt::ElideRight, room));
        x += runWidth + kRecoveryMetaSpacing;
    }
    // The divider under the record, at half the usual strength.
    p.fillRect(QRectF(rect.left(), rect.bottom(), rect.width(), 1), black(0.05));
}

// Rows 22 across; a record 14 above and below, its buttons 12 apart.
kit::RecoveryRowLook rowLook(const PerformanceRecoveryList* list) {
    // The closures keep nothing but the list's address. This function runs while the list's base
    // class is being constructed, before rows_ and texts_ exist, so the closures must not be
    // called until the list's constructor has set them.
    kit::RecoveryRowLook look;
    look.padX = kPadX;
    look.padY = kPadY;
    look.buttonGap = kButtonGap;
    look.rowHeight = [list](int row) {
        // The range check comes first so that an index outside the rows is not looked up; such a
        // row gets a record's height.
        const bool section =
            row >= 0 && row < list->rows().size() && list->rows().at(row).isSection();
        return section ? sectionHeight() : recordHeight();
    };
    look.buttonSizes = [list](int row) -> std::optional<kit::RecoveryRowButtonSizes> {
        // A row without texts, such as a section, has no buttons. The restore title can differ
        // from record to record, so its button is measured row by row while Remove has one fixed
        // title.
        const auto texts = list->texts(row);
        if (!texts)
            return std::nullopt;
        return kit::RecoveryRowButtonSizes{
            buttonSize(ButtonLook::outline, removeTitle(), 12),
            buttonSize(ButtonLook::gradient, qtText(texts->restoreTitle), 16)};
    };
    look.paintRecord = [list](QPainter& p, const QModelIndex& index,
                              const kit::RecoveryRowLayout& row) {
        // The layout's tile is the rectangle handed on as the record's area; its lower edge
        // carries the divider.
        if (const auto texts = list->texts(index.row()))
            paintRecord(p, row.tile, row, *texts);
    };
    look.paintHeading = [list](QPainter& p, const QModelIndex& index, const QRect& rect) {
        const int row = index.row();
        if (row < list->rows().size() && list->rows().at(row).isSection())
            paintSection(p, index, rect, list->rows().at(row).count);
    };
    look.enabled = [list](int row, Part part) {
        // Without texts the answer is no before anything is dereferenced, so a section's buttons
        // cannot be triggered.
        const auto texts = list->texts(row);
        return texts && (part == Part::remove ? texts->removeEnabled : texts->restoreEnabled);
    };
    look.toolTip = [list](int row, std::optional<Part> over) {
        const auto texts = list->texts(row);
        if (!texts)
            return QString();
        // Over a button the tip explains the button. Elsewhere on the record it gives the full
        // path, which the painted line may have shortened.
        if (over)
            return qtText(*over == Part::remove ? texts->removeHelp : texts->restoreHelp);
        return kit::nameText(texts->path);
    };
    return look;
}

}  // namespace

// Rows.

PerformanceRecoveryList::PerformanceRecoveryList(
    PerformanceRecoveryListModel& rows,
    std::function<std::optional<PerformanceRecoveryRowTexts>(int)> texts, QWidget* parent)
    : kit::RecoveryRowList(rowLook(this), parent), rows_(rows), texts_(std::move(texts)) {
    // By this point rows_ and texts_ are set, so the model can be attached at the end and the view
    // may start asking for row heights and texts.
    setObjectName(QStringLiteral("recoveryList"));
    setMouseTracking(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::white);
    setPalette(palette);
    items_ = new kit::RowItemModel(rows_, this);
    setModel(items_);
}

// The item model is a child of the list and would be deleted by the base destructors, after rows_
// and texts_ are gone. Detaching it while the list is still whole keeps the view from calling the
// row closures in between.
PerformanceRecoveryList::~PerformanceRecoveryList() {
    setModel(nullptr);
}

// The sheet.

PerformanceDisabledLaunchItemsSheet::PerformanceDisabledLaunchItemsSheet(
    std::shared_ptr<PerformanceOptimizationViewModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    setObjectName(QStringLiteral("disabledItemsSheet"));
    setFixedSize(640, 560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // With no records the stack is only as tall as its content and sits centred in the
    // sheet; with records the list takes every point between the stretches.
    column->addStretch(0);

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
        palette.setColor(QPalette::Window, hexColor("F6EEF7", 0.55));
        toast_->setPalette(palette);
        auto* row = new QHBoxLayout(toast_);
        row->setContentsMargins(22, 10, 22, 10);
        row->setSpacing(8);
        auto* seal = new PerformanceSymbolView(16, 13, toast_);
        seal->set("checkmark.seal.fill", hexColor("D92AC8"));
        row->addWidget(seal);
        toastText_ = sheetText({}, 12.5, FontWeight::semibold, black(0.78), toast_);
        // The toast may need several lines; together with the stretch factor on its layout item
        // this lets the text use the full width before it wraps.
        toastText_->setWordWrap(true);
        row->addWidget(toastText_, 1);
    }
    // Gone, the strip fades out by an ease-out while its room closes.
    toast_->setGraphicsEffect(new QGraphicsOpacityEffect(toast_));
    // Presence runs from 0, gone, to 1, fully shown, and syncToast turns it into opacity and
    // height. That method casts the effect set above back to an opacity effect, so no other kind
    // of effect may take its place.
    toastPresence_ = new kit::AnimatedValue(this, 0);
    connect(toastPresence_, &kit::AnimatedValue::changed, this, [this] { syncToast(); });
    toast_->hide();
    column->addWidget(toast_);

    auto* btm = new QWidget(this);
    {
        auto* row = filledBand(btm, hexColor("FAF7FB"), 12);
        row->setSpacing(10);
        switch_ = new SheetSwitch(btm);
        switch_->setObjectName(QStringLiteral("btmSwitch"));
        // The signal also fires when code sets the switch, which would send the value straight
        // back to the model; prepare blocks signals for that reason.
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

    unreadable_ = new QWidget(this);
    unreadable_->setObjectName(QStringLiteral("unreadableBackupsNotice"));
    {
        auto* row = filledBand(unreadable_, hexColor("FFF6E5"), 10);
        row->setSpacing(8);
        auto* mark = new PerformanceSymbolView(16, 13, unreadable_);
        mark->set("exclamationmark.triangle.fill", hexColor("C77700"));
        row->addWidget(mark, 0, Qt::AlignTop);
        unreadableText_ = new kit::ParagraphLabel({}, kit::systemFont(12, FontWeight::regular),
                                                  black(0.7), 0, unreadable_);
        row->addWidget(unreadableText_, 1);
    }
    unreadable_->hide();
    column->addWidget(unreadable_);

    list_ = new PerformanceRecoveryList(
        model_->recoveryRows(),
        [this](int row) -> std::optional<PerformanceRecoveryRowTexts> {
            // Blocked or not is asked of the disk each time a record is drawn.
            const auto& rows = model_->recoveryRows();
            const auto& m = *model_;
            // The row is tried as a launch item, then as a login item. One that is neither, such
            // as a section, ends in nullopt, which rowLook reads as no buttons and no tooltip.
            if (const auto* entry = rows.launchItem(row))
                return recoveryRowTexts(*entry, m.blockedStatusText(*entry), rows.at(row).inFlight);
            if (const auto* entry = rows.loginItem(row))
                return recoveryRowTexts(*entry, m.blockedStatusText(*entry), rows.at(row).inFlight);
            return std::nullopt;
        },
        this);
    kit::useDarkScrollBars(list_);
    // The list reports just a row number and which button was pressed; the record is looked up
    // again in the handler, at the time of the press.
    connect(list_, &PerformanceRecoveryList::pressed, this,
            [this](int row, PerformanceRecoveryList::Part part) { pressed(row, part); });
    column->addWidget(list_, 1);

    empty_ = new QWidget(this);
    empty_->setObjectName(QStringLiteral("recoveryEmpty"));
    {
        auto* emptyColumn = new QVBoxLayout(empty_);
        emptyColumn->setContentsMargins(40, 0, 40, 0);
        emptyColumn->setSpacing(10);
        auto* tray = new PerformanceSymbolView(42, 36, empty_);
        tray->set("tray", black(0.28));
        emptyColumn->addWidget(tray, 0, Qt::AlignHCenter);
        emptyColumn->addWidget(
            sheetText(qtText(L("performance.recovery.empty.title", "No restorable items")), 15,
                      FontWeight::semibold, quietText(), empty_),
            0, Qt::AlignHCenter);
        auto* body = new kit::ParagraphLabel(
            qtText(L("performance.recovery.empty.body",
                     "Items appear here after you disable something in Background Items or "
                     "remove an item from Login Items.")),
            kit::systemFont(12, FontWeight::regular), quietText(), 0, empty_);
        body->setAlignment(Qt::AlignHCenter);
        emptyColumn->addWidget(body);
    }
    column->addWidget(empty_);

    auto* footer = new QWidget(this);
    footer->setAutoFillBackground(true);
    {
        QPalette palette = footer->palette();
        palette.setColor(QPalette::Window, hexColor("F7F6FA"));
        footer->setPalette(palette);
        auto* row = new QHBoxLayout(footer);
        row->setContentsMargins(22, 12, 22, 12);
        row->setSpacing(10);
        clearAll_ = new SheetButton(ButtonLook::outline, qtText(L("common.clear_all", "Clear All")),
                                    14, footer);
        clearAll_->setObjectName(QStringLiteral("clearAllButton"));
        clearAll_->setToolTip(kit::plainToolTip(qtText(clearAllHelp())));
        connect(clearAll_, &QAbstractButton::clicked, this,
                [this] { model_->requestClearDisabledLaunchItems(); });
        row->addWidget(clearAll_);
        row->addWidget(sheetText(qtText(L("common.close_esc_or_x", "Esc or x to close")), 11,
                                 FontWeight::regular, quietText(), footer));
        row->addStretch();
        done_ = new SheetButton(ButtonLook::gradient, qtText(L("common.done", "Done")), 18, footer);
        done_->setObjectName(QStringLiteral("doneButton"));
        connect(done_, &QAbstractButton::clicked, this, [this] { close(); });
        row->addWidget(done_);
    }
    column->addWidget(footer);
    column->addStretch(0);

    // Connected once the widgets above exist, since refresh uses them without null checks. The
    // sheet shows no current display path, so changes of that field are skipped rather than
    // repainting the list for nothing.
    subscription_ = model_->changed.connect([this](PerformanceViewModelField field) {
        if (field == PerformanceViewModelField::currentDisplayPath)
            return;
        refresh();
    });
    prepare();
}

// Brings the sheet in line with the model before it is shown. This is the one place that sets the
// switch's position; refresh changes whether it is enabled but not where it stands, so a setting
// changed elsewhere appears after the next call here.
void PerformanceDisabledLaunchItemsSheet::prepare() {
    // Without the blocker, setting the switch would emit toggled and write to the model as if the
    // user had clicked.
    const QSignalBlocker quiet(switch_);
    switch_->setChecked(model_->isBTMEnrichmentEnabled());
    refresh();
}

// An alert that is still open is closed with the sheet it was opened for.
PerformanceDisabledLaunchItemsSheet::~PerformanceDisabledLaunchItemsSheet() {
    if (confirmation_ != nullptr)
        confirmation_->close();
}

// The x button and Done both end here. The sheet does not hide or delete itself; it tells the
// model that it should be closed.
void PerformanceDisabledLaunchItemsSheet::close() {
    model_->closeDisabledItemsSheet();
}

QString PerformanceDisabledLaunchItemsSheet::btmTitle() const {
    return btmTitle_->text();
}

// The sheet's own white rounded shape. Bands with auto fill, such as the footer, paint over it as
// children.
void PerformanceDisabledLaunchItemsSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(kit::continuousRoundedRect(QRectF(rect()), 14), Qt::white);
}

void PerformanceDisabledLaunchItemsSheet::refresh() {
    const auto& model = *model_;
    const auto& toast = model.disabledLaunchItemToast();
    // A toast appears at once, even when an older one is still fading. When it goes, the old text
    // stays in the label so that the words fade with the strip.
    if (toast) {
        toastText_->setText(qtText(*toast));
        toastPresence_->setValue(1);
    } else if (toastPresence_->target() != 0) {
        toastPresence_->animateTo(
            0, isVisible() ? std::optional<Animation>(PerformanceMotion::toastRemoval())
                           : std::nullopt);
    }
    syncToast();

    const bool ready = model.helperMonitorSnapshot().isReadyForXPC();
    const auto texts = btmRowTexts(ready);
    btmTitle_->setText(qtText(texts.title));
    btmBody_->setText(qtText(texts.body));
    // Disabled while the helper reads the database; the switch keeps its position.
    switch_->setEnabled(!ready);

    // With nothing to report the band is hidden and its text cleared, so an old notice is not kept
    // behind it.
    const auto notice = unreadableBackupsNotice(model.unreadableDisabledLaunchItemCount(),
                                                model.disabledLaunchItemsFolderError());
    unreadableText_->setText(qtText(notice.value_or("")));
    unreadable_->setVisible(notice.has_value());

    // Three outcomes follow: records show the list, no records show the empty state, and no
    // records with a folder error show neither of the two, which leaves the notice band to speak
    // for itself.
    const bool none = model.disabledLaunchItems().empty() && model.disabledLoginItems().empty();
    list_->setVisible(!none);
    // The rows' texts, such as a blocked status, are worked out while painting. A change in them
    // need not alter the row model, so the repaint is asked for here.
    list_->viewport()->update();
    // A folder that could not be read may hold backups: "No restorable items" would not be
    // known.
    empty_->setVisible(none && !model.disabledLaunchItemsFolderError());
    // This goes by launch items alone. With two login items and no launch item the list is shown,
    // but the button is not.
    clearAll_->setVisible(!model.disabledLaunchItems().empty());
    syncConfirmation();
}

// Runs for each step of the fade and at each refresh. It goes by the current presence and not by
// the step before, so an extra call does no harm.
void PerformanceDisabledLaunchItemsSheet::syncToast() {
    const double presence = std::clamp(toastPresence_->value(), 0.0, 1.0);
    static_cast<QGraphicsOpacityEffect*>(toast_->graphicsEffect())->setOpacity(presence);
    // Fully gone, the strip is hidden and its height limit lifted, or the next toast would start
    // out squeezed to the last height of the fade. The animation must have ended too, so a value
    // of 0 on the way does not hide it early.
    if (presence <= 0 && !toastPresence_->isAnimating()) {
        toast_->hide();
        toast_->setMaximumHeight(QWIDGETSIZE_MAX);
        return;
    }
    // Halfway through the fade, a strip with a hint of 36 is held to 18 and drawn at half opacity.
    // At full presence the limit is lifted, which lets a wrapped text take the lines it needs.
    toast_->show();
    // Its room closes as it fades; while it stays, it is as tall as its text.
    toast_->setMaximumHeight(
        presence >= 1 ? QWIDGETSIZE_MAX
                      : static_cast<int>(std::lround(presence * toast_->sizeHint().height())));
}

void PerformanceDisabledLaunchItemsSheet::pressed(int row, PerformanceRecoveryList::Part part) {
    const auto& rows = model_->recoveryRows();
    // Remove sends a request for the record, while restore is called directly. A row that is
    // neither a launch nor a login item does nothing.
    const bool remove = part == PerformanceRecoveryList::Part::remove;
    // Copied: the call may change the lists the rows point into.
    if (const auto* entry = rows.launchItem(row)) {
        const DisabledLaunchItemRestoreEntry record = *entry;
        remove ? model_->requestDiscardDisabledLaunchItem(record)
               : model_->restoreDisabledLaunchItem(record);
    } else if (const auto* entry = rows.loginItem(row)) {
        const DisabledLoginItemRestoreEntry record = *entry;
        remove ? model_->requestDiscardDisabledLoginItem(record)
               : model_->restoreDisabledLoginItem(record);
    }
}

// Opens, replaces or closes the alert to match the model's pending confirmation. It runs at every
// refresh, so the id of the alert last opened is remembered and the same confirmation is not
// opened a second time.
void PerformanceDisabledLaunchItemsSheet::syncConfirmation() {
    const auto& pending = model_->pendingRecoveryConfirmation();
    if (pending && confirmationShown_ != pending->id) {
        if (confirmation_ != nullptr)
            confirmation_->close();
        // Noted before the alert opens, so a refresh that happens during the opening finds the id
        // already known.
        confirmationShown_ = pending->id;
        kit::AlertSpec spec{pending->title(),
                            pending->message(),
                            {{pending->confirmActionTitle(), kit::AlertButton::Role::destructive},
                             {L("common.cancel", "Cancel"), kit::AlertButton::Role::cancel}}};
        // The index follows the button order in the spec: 0 is the destructive action, and
        // anything else cancels, so reordering the buttons would reverse the answer. The weak
        // pointer keeps the alert from holding the model alive; if the model is gone, the answer
        // is dropped.
        confirmation_ = kit::openAlert(this, spec, [weak = std::weak_ptr(model_)](int chosen) {
            if (auto m = weak.lock())
                chosen == 0 ? m->confirmPendingRecoveryAction() : m->cancelPendingRecoveryAction();
        });
    } else if (!pending) {
        // Forgetting the id lets a later confirmation open its own alert, and one still on screen
        // is closed because the question no longer stands.
        confirmationShown_.reset();
        if (confirmation_ != nullptr)
            confirmation_->close();
    }
}

}  // namespace brivane::performance::ui
