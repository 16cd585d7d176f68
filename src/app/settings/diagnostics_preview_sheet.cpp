/*
 * Lays out a sheet on which the user reads a cleanup report before saving it, and shrinks the
 * report box when the window is short. The constructor builds the widgets once from the payload:
 * the full form when it counts at least one item, otherwise a short message. Showing the sheet,
 * and after that a resize of its parent, leads to fitHeight, which measures the whole sheet and
 * lets fittedReportHeight decide how much the report gives up. Saving and closing are left to the
 * two callbacks, and a failed save is shown through setSaveFailure.
 */
#include "app/settings/diagnostics_preview_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>
#include <algorithm>

#include "app/kit/focus_ring.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/painting.h"
#include "app/kit/paragraph_label.h"
#include "app/kit/pill_button.h"
#include "app/settings/settings_widgets.h"
#include "platform/text/localization.h"

namespace brivane::settings {

namespace {

using kit::qtText;

QString text(std::string_view key, std::string_view english) {
    return qtText(platform::L(key, english));
}

constexpr double kSheetRadius = 16;
// Between these two heights the report box follows the number of lines; above the upper one the
// text scrolls.
constexpr int kReportMinHeight = 180;
constexpr int kReportMaxHeight = 320;

// A value with its label on the glass fill.
class Chip final : public QWidget {
  public:
    Chip(const QString& value, const QString& label, QWidget* parent) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 7, 12, 7);
        row->setSpacing(6);
        row->addWidget(textLabel(value, 18, FontWeight::bold, primaryTextColor(), this,
                                 FontDesign::monospaced));
        row->addWidget(textLabel(label, 12, FontWeight::medium, tertiaryTextColor(), this));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(kit::continuousRoundedRect(QRectF(rect()), 10),
                         kit::toQColor(glassFillColor()));
    }
};

// The dark rounded box behind the report text.
class ReportFrame final : public QWidget {
  public:
    explicit ReportFrame(QWidget* parent) : QWidget(parent) {}
    // As tall as the report's lines (within the sheet's bounds) when there is room.
    void setPreferredHeight(int height) {
        preferredHeight_ = height;
        // Layouts keep the size hints they have read; without this call the new height would not
        // be noticed.
        updateGeometry();
    }
    QSize sizeHint() const override { return {QWidget::sizeHint().width(), preferredHeight_}; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds(rect());
        painter.fillPath(kit::continuousRoundedRect(bounds, 10), QColor(0, 0, 0, 46));
        kit::strokeContinuousOutline(painter, bounds, 10, kit::toQColor(glassStrokeColor()));
    }

  private:
    int preferredHeight_ = 0;
};

// Builds one headed column with a symbol before each entry. The returned widget belongs to the
// parent, as do the rows through the column.
QWidget* entryList(const QString& header, const char* symbol, const Color& symbolColor,
                   const std::vector<QString>& entries, QWidget* parent) {
    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(textLabel(header, 12, FontWeight::semibold, secondaryTextColor(), column));
    for (const QString& entry : entries) {
        auto* row = new QHBoxLayout();
        row->setSpacing(6);
        // Top alignment keeps the symbol beside the first line when an entry wraps. The symbol
        // takes no stretch, so the paragraph gets the rest of the width.
        row->addWidget(new SymbolView(symbol, 11, symbolColor, QSize(13, 15), column), 0,
                       Qt::AlignTop);
        // A paragraph, not a label: a wrapping label guesses its height from a width it does
        // not get, which spaced the rows of the shorter list unevenly.
        row->addWidget(new kit::ParagraphLabel(entry, kit::systemFont(12, FontWeight::regular),
                                               kit::toQColor(secondaryTextColor()), 0, column),
                       1);
        layout->addLayout(row);
    }
    // Takes up spare height below the last row, so the rows are not pulled apart.
    layout->addStretch(1);
    return column;
}

}  // namespace

// Takes the height the sheet lacks out of the report alone, but never below the minimum. With a
// natural height of 320, a minimum of 180 and a sheet of 700, 600 available leaves 100 missing and
// gives 220; 500 available would give 120 and is raised to 180. With room to spare the result is
// the natural height.
int fittedReportHeight(int natural, int minimum, int sheetNatural, int available) {
    const int missing = std::max(0, sheetNatural - available);
    // The lower bound is the smaller of the two because std::clamp needs its bounds in order: a
    // report of 150 with a minimum of 180 stays at 150.
    return std::clamp(natural - missing, std::min(minimum, natural), natural);
}

namespace {

// One of two sentences, as the file names paths or not, then the support address.
std::string pathsSentence(std::int64_t pathCount,
                          std::pair<std::string_view, std::string_view> paths,
                          std::pair<std::string_view, std::string_view> none,
                          const std::string& supportAddress) {
    // The address and the full stop are appended directly, so each sentence, translated ones too,
    // has to end with the space that precedes the address.
    const auto& [key, english] = pathCount > 0 ? paths : none;
    return platform::L(key, english) + supportAddress + ".";
}

}  // namespace

std::string diagnosticsPrivacyNote(std::int64_t pathCount, const std::string& supportAddress) {
    // With nothing left behind, no line of the file names a path.
    return pathsSentence(
        pathCount,
        {"commerce.preferences.diagnostics.preview.privacy_note",
         "This file contains file paths from your Mac \u2014 please only send it to "},
        {"commerce.preferences.diagnostics.preview.privacy_note_no_paths",
         "This file contains no file paths: the cleanup left no item behind. Please only send "
         "it to "},
        supportAddress);
}

// Chooses by the same rule as the privacy note, so for the same count the sheet and the save panel
// agree on whether paths are in the file.
std::string diagnosticsSavePanelMessage(std::int64_t pathCount, const std::string& supportAddress) {
    return pathsSentence(pathCount,
                         {"commerce.preferences.diagnostics.save_panel_message",
                          "This report contains file paths from your Mac. Save it, then attach it "
                          "to your email to "},
                         {"commerce.preferences.diagnostics.save_panel_message_no_paths",
                          "This report contains no file paths. Save it, then attach it to your "
                          "email to "},
                         supportAddress);
}

// Stacks title, description, report or empty message, failure line and buttons, in that order. The
// total count decides the form, not the notable count: a cleanup with 12 items and none notable
// still shows the full report. The save callback is kept only in the full form.
Tier2DiagnosticsPreviewSheet::Tier2DiagnosticsPreviewSheet(const DiagnosticsPreviewPayload& payload,
                                                           const std::string& supportAddress,
                                                           std::function<void()> onSave,
                                                           std::function<void()> onClose,
                                                           QWidget* parent)
    : QWidget(parent), payloadID_(payload.id), full_(payload.totalCount >= 1) {
    setObjectName(QStringLiteral("diagnosticsPreviewSheet"));
    setAttribute(Qt::WA_TranslucentBackground);
    // The width is fixed so that the sheet's height can be worked out from kWidth alone, as
    // sizeHint and fitHeight do.
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    column->addWidget(textLabel(text("commerce.preferences.diagnostics.preview.title",
                                     "Export this cleanup's detailed report"),
                                18, FontWeight::semibold, primaryTextColor(), this));
    column->addWidget(wrappingLabel(
        // What the file holds: counts and sizes of what was cleaned, the paths only of the
        // items that were not.
        text("commerce.preferences.diagnostics.preview.body_contents",
             "This report records the cleanup just now: how many items it cleaned and how much "
             "space that freed, the real path of every item it skipped, protected or could "
             "not remove and why, plus your Mac's version and disk-access state. It's "
             "generated only on this Mac \u2014 you decide whether to send it after reviewing. We "
             "never collect anything automatically."),
        13, FontWeight::medium, secondaryTextColor(), this));

    // One text with two uses: the contents of the report box in the full form, the centred message
    // in the empty one.
    const QString reportText = qtText(payload.reportText);
    if (full_) {
        auto* chips = new QHBoxLayout();
        chips->setSpacing(14);
        chips->addWidget(new Chip(
            QString::number(payload.notableCount),
            text("commerce.preferences.diagnostics.preview.notable", "need attention"), this));
        chips->addWidget(
            new Chip(QString::number(payload.totalCount),
                     text("commerce.preferences.diagnostics.preview.total", "items total"), this));
        // Without a size text the chip is left out, rather than shown with a blank value.
        if (!payload.fileSizeText.empty()) {
            chips->addWidget(
                new Chip(qtText(payload.fileSizeText),
                         text("commerce.preferences.diagnostics.preview.size", "file size"), this));
        }
        chips->addStretch(1);
        column->addLayout(chips);

        // The entries of both lists are fixed text and are not derived from the payload. A change
        // to what the report holds must be made here and in the description above as well. Equal
        // stretch gives the two lists the same share of the width.
        auto* lists = new QHBoxLayout();
        lists->setSpacing(20);
        lists->addWidget(
            entryList(text("commerce.preferences.diagnostics.preview.includes", "Includes"),
                      "checkmark.circle.fill", colorFromHex("4DFFA1"),
                      {text("commerce.preferences.diagnostics.preview.inc.counts",
                            "Counts and sizes of what was cleaned"),
                       text("commerce.preferences.diagnostics.preview.inc.kept_paths",
                            "Real file paths of items skipped, protected or not removed"),
                       text("commerce.preferences.diagnostics.preview.inc.kept_reason",
                            "Why each of those was not removed"),
                       text("commerce.preferences.diagnostics.preview.inc.env",
                            "Your macOS version & disk-access state")},
                      this),
            1, Qt::AlignTop);
        lists->addWidget(
            entryList(
                text("commerce.preferences.diagnostics.preview.excludes", "Does NOT include"),
                "xmark.circle.fill", tertiaryTextColor(),
                {text("commerce.preferences.diagnostics.preview.exc.cleaned_paths",
                      "Paths of the items that were cleaned"),
                 text("commerce.preferences.diagnostics.preview.exc.contents",
                      "Contents of any file"),
                 text("commerce.preferences.diagnostics.preview.exc.accounts",
                      "Accounts or passwords"),
                 text("commerce.preferences.diagnostics.preview.exc.other", "Other apps' data")},
                this),
            1, Qt::AlignTop);
        column->addLayout(lists);

        auto* frame = new ReportFrame(this);
        // fitHeight takes a null frame to mean the empty form, so this is set only in this branch.
        reportFrame_ = frame;
        auto* frameLayout = new QVBoxLayout(frame);
        frameLayout->setContentsMargins(12, 12, 12, 12);
        report_ = new QPlainTextEdit(frame);
        report_->setObjectName(QStringLiteral("reportText"));
        report_->setReadOnly(true);
        report_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        report_->setFrameShape(QFrame::NoFrame);
        report_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        report_->setFont(kit::systemFont(11, FontWeight::regular, FontDesign::monospaced));
        report_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        useDarkScrollBars(report_);
        QPalette palette = report_->palette();
        // A transparent base, with the viewport's own fill turned off below, lets the dark box
        // painted by ReportFrame show behind the text.
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::Text, kit::toQColor(secondaryTextColor()));
        report_->setPalette(palette);
        report_->viewport()->setAutoFillBackground(false);
        report_->setPlainText(reportText);
        const int lineHeight = QFontMetrics(report_->font()).lineSpacing();
        // Counts the text's own lines, not the rows they wrap into. A long path over three rows
        // counts as one line, and what does not fit is reached by scrolling.
        const int lines = report_->document()->blockCount();
        // The report scrolls: in a window too short for the whole sheet it gives up its
        // height first, down to its least, so no text above or below it is squeezed.
        const int natural =
            std::clamp(lines * lineHeight + 24 + 8, kReportMinHeight, kReportMaxHeight);
        frame->setMinimumHeight(std::min(natural, kReportMinHeight));
        frame->setMaximumHeight(natural);
        frame->setPreferredHeight(natural);
        // Kept because fitHeight starts again from the full height on each call. With a line
        // height of 14, 10 lines come to 172 and are raised to 180, while 30 lines come to 452 and
        // are cut to 320.
        naturalReportHeight_ = natural;
        frame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        report_->setMinimumHeight(0);
        frameLayout->addWidget(report_);
        // The ring goes round the box, clear of the text, not along the text's own edge.
        kit::setFocusRingHost(report_, frame);
        column->addWidget(frame);

        // The notable count stands for the number of paths here: at zero the note says that the
        // file contains none.
        QLabel* note =
            wrappingLabel(qtText(diagnosticsPrivacyNote(payload.notableCount, supportAddress)), 11,
                          FontWeight::medium, tertiaryTextColor(), this);
        note->setObjectName(QStringLiteral("privacyNote"));
        column->addWidget(note);
    } else {
        auto* empty = new QWidget(this);
        empty->setMinimumHeight(140);
        auto* emptyColumn = new QVBoxLayout(empty);
        emptyColumn->setContentsMargins(0, 8, 0, 8);
        emptyColumn->setSpacing(12);
        emptyColumn->addStretch(1);
        emptyColumn->addWidget(
            new SymbolView("tray", 30, tertiaryTextColor(), QSize(36, 36), empty), 0,
            Qt::AlignHCenter);
        QLabel* message =
            wrappingLabel(reportText, 13, FontWeight::medium, secondaryTextColor(), empty);
        message->setObjectName(QStringLiteral("emptyMessage"));
        message->setAlignment(Qt::AlignHCenter);
        // Keeps the message in a narrow centred block instead of letting it run across the sheet.
        message->setMaximumWidth(360);
        message->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        emptyColumn->addWidget(message, 0, Qt::AlignHCenter);
        emptyColumn->addStretch(1);
        column->addWidget(empty);
    }

    failure_ = wrappingLabel(QString(), 12, FontWeight::medium, Color{1.0, 0.58, 0.0, 1.0}, this);
    failure_->setObjectName(QStringLiteral("saveFailure"));
    // A hidden widget takes no room in the layout, so the line adds no gap until a save fails.
    failure_->hide();
    column->addWidget(failure_);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    buttons->addStretch(1);
    notNow_ = new TextButton(text("commerce.preferences.diagnostics.preview.not_now", "Not now"),
                             13, FontWeight::semibold, secondaryTextColor(), this);
    notNow_->setObjectName(QStringLiteral("notNow"));
    notNow_->setInsets(14, 9);
    // The click only calls the callback; the sheet does not hide or delete itself.
    connect(notNow_, &QAbstractButton::clicked, this, [onClose = std::move(onClose)] {
        if (onClose) {
            onClose();
        }
    });
    buttons->addWidget(notNow_);
    // With no items there is nothing to save, so the empty form offers only the button that
    // dismisses it.
    if (full_) {
        save_ = new kit::PillButton(
            "square.and.arrow.down",
            text("commerce.preferences.diagnostics.preview.save", "Save Report\u2026"), this);
        save_->setObjectName(QStringLiteral("saveReport"));
        connect(save_, &QAbstractButton::clicked, this, [onSave = std::move(onSave)] {
            if (onSave) {
                onSave();
            }
        });
        buttons->addWidget(save_);
    }
    column->addLayout(buttons);
}

// Passing no failure empties and hides the line, which is how a message from an earlier attempt is
// removed.
void Tier2DiagnosticsPreviewSheet::setSaveFailure(const std::optional<std::string>& failure) {
    failure_->setText(failure ? qtText(*failure) : QString());
    failure_->setVisible(failure.has_value());
}

QSize Tier2DiagnosticsPreviewSheet::sizeHint() const {
    const int height = layout()->heightForWidth(kWidth);
    // QLayout answers -1 when nothing in it has a height that depends on the width; the ordinary
    // hint is used then.
    return height > 0 ? QSize(kWidth, height) : QWidget::sizeHint();
}

// Gives each wrapping text a minimum height equal to what it needs at its present width, so that a
// short sheet cannot squeeze lines out of it. This has to be repeated on resize, since a narrower
// text needs more lines.
void Tier2DiagnosticsPreviewSheet::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Inside this loop "text" is the widget and hides the string helper of the same name.
    for (QWidget* text : findChildren<QWidget*>()) {
        const auto* label = qobject_cast<QLabel*>(text);
        const bool wraps = text->hasHeightForWidth() || (label != nullptr && label->wordWrap());
        // A widget with a layout of its own is passed over because the search is recursive and
        // reaches the texts inside it separately. One without a width yet has no meaningful height
        // to compute.
        if (!wraps || text->layout() != nullptr || text->width() <= 0)
            continue;
        const int needed = text->heightForWidth(text->width());
        // Setting a minimum asks for a new layout, which can resize the sheet again; writing only
        // a changed value lets that settle.
        if (needed > 0 && text->minimumHeight() != needed)
            text->setMinimumHeight(needed);
    }
}

// Sets the report box to what the given height allows for the whole sheet. The empty form has no
// box to shrink and is left as it is.
void Tier2DiagnosticsPreviewSheet::fitHeight(int height) {
    if (reportFrame_ == nullptr)
        return;
    auto* frame = static_cast<ReportFrame*>(reportFrame_);
    // The full height is restored before measuring. Otherwise a sheet of 700 already cut to 600
    // would measure 600, and a second call with 600 available would find nothing missing and put
    // the report back to 320.
    frame->setMaximumHeight(naturalReportHeight_);
    frame->setPreferredHeight(naturalReportHeight_);
    const int sheetNatural = layout()->heightForWidth(kWidth);
    const int fitted =
        fittedReportHeight(naturalReportHeight_, kReportMinHeight, sheetNatural, height);
    frame->setMaximumHeight(fitted);
    frame->setPreferredHeight(fitted);
    // The sheet's own size hint depends on the box, so whatever lays out the sheet must ask for it
    // again.
    updateGeometry();
}

// Fits the sheet on being shown, when the parent's height can be read, and starts watching the
// parent for later resizes.
void Tier2DiagnosticsPreviewSheet::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (QWidget* over = parentWidget()) {
        // A sheet can be hidden and shown again; removing the filter first keeps it installed just
        // once.
        over->removeEventFilter(this);
        over->installEventFilter(this);
        // The clearance is taken off twice, for the space above and below the sheet.
        fitHeight(over->height() - 2 * kSheetClearance);
    }
}

// Only observes the parent: the event is passed on to the base class, so the parent still handles
// its own resize.
bool Tier2DiagnosticsPreviewSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        fitHeight(parentWidget()->height() - 2 * kSheetClearance);
    return QWidget::eventFilter(watched, event);
}

// Paints from back to front: solid colour, material, half-transparent tint, and the outline last
// so that no fill covers it. The corners outside the rounded shape stay unpainted, which is why
// the constructor asks for a translucent background.
void Tier2DiagnosticsPreviewSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const QPainterPath shape = kit::continuousRoundedRect(bounds, kSheetRadius);
    // A sheet has a window of its own behind it: nothing of the page shows through.
    painter.fillPath(shape, kit::toQColor(nightPurpleColor()));
    kit::paintMaterial(painter, shape, Material::ultraThin);
    painter.fillPath(shape, kit::toQColor(deepPurpleColor().withOpacity(0.5)));
    kit::strokeContinuousOutline(painter, bounds, kSheetRadius, kit::toQColor(glassStrokeColor()));
}

}  // namespace brivane::settings
