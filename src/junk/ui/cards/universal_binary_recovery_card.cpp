/*
 * Shows the kept receipts as painted rows and asks before a permanent delete. A press on a row's
 * button comes from the list as a signal and reaches pressDelete or pressRestore; restore calls
 * its callback at once, while a delete first records the question in banners_, from which
 * syncBanner builds the inline banner. Confirming closes the question and then calls the purge
 * callback. Row titles and the busy look are read from restoreState_ at each paint, so
 * setRestoreState needs only to store the state and refresh. The choice between list and empty
 * state is made once, in the constructor.
 */
#include "junk/ui/cards/universal_binary_recovery_card.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <map>

#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/paragraph_label.h"
#include "app/kit/row_item_model.h"
#include "app/kit/scroll_bars.h"
#include "junk/ui/cards/junk_card_parts.h"
#include "junk/ui/junk_shared_widgets.h"
#include "junk/ui/junk_visual_kit.h"
#include "junk/viewmodel/junk_recovery_receipts_model.h"
#include "platform/text/localization.h"

namespace brivane::junk::ui {

using kit::hexColor;
using kit::qtText;
using kit::white;
using Part = UniversalBinaryRecoveryList::Part;

namespace {

// A row takes 62 + 8 = 70 pixels, so four rows (280) fit whole and the fifth (350) makes the list
// scroll.
constexpr int kListMaximumHeight = 320;
// A busy row's buttons are drawn at this opacity: they take no press.
constexpr double kDisabledOpacity = 0.45;

QString deleteTitle(const JunkRecoveryRowFlags& flags) {
    return qtText(recoveryRowDeleteTitle(flags));
}

QString restoreTitle(const JunkRecoveryRowFlags& flags) {
    return qtText(recoveryRowRestoreTitle(flags));
}

}  // namespace

namespace recovery_rows {

// A button drawn by the junk look itself, from a button that is never shown. In a named
// namespace: the rows' look keeps one, and in a unity build GCC warns when code with
// linkage keeps a type of an anonymous namespace (-Wsubobject-linkage).
class ButtonStamps {
  public:
    // Measures the same cached button that draw renders, so the layout's rectangles and the
    // painted buttons agree in size.
    QSize size(const QString& text, const JunkTextButtonStyle& style) {
        return stamp(text, style).size();
    }
    // Renders the button at its own size with its top left at the rect's; the rect does not scale
    // it, so it should come from size() for the same text and style. Passing DrawChildren alone
    // leaves out the window background, so the tile stays visible around the rounded shape.
    void draw(QPainter& painter, const QRect& rect, const QString& text,
              const JunkTextButtonStyle& style, double opacity, bool focused) {
        JunkButton& button = stamp(text, style);
        // One button serves all rows with the same title and style, so the opacity is set before
        // each drawing; otherwise a busy row's fading would carry over to the next row.
        button.setOpacity(opacity);
        painter.save();
        painter.translate(rect.topLeft());
        button.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        painter.restore();
        if (focused) {
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            // The pen is 2 wide and centred on its path, so the inset of 1 keeps the whole ring
            // within the button's rect.
            painter.setPen(QPen(white(0.7), 2));
            painter.drawRoundedRect(QRectF(rect).adjusted(1, 1, -1, -1), rect.height() / 2.0,
                                    rect.height() / 2.0);
            painter.restore();
        }
    }

  private:
    JunkButton& stamp(const QString& text, const JunkTextButtonStyle& style) {
        const auto* destructive = std::get_if<JunkDestructiveButtonStyle>(&style);
        // Doubling the variant's index leaves room for the prominent flag: an alternative at index
        // 2 gives 4, or 5 when it is destructive and prominent. Any further style field that
        // changes the look must enter this key too, or two looks would share one button.
        const int look =
            static_cast<int>(style.index()) * 2 + (destructive && destructive->prominent ? 1 : 0);
        // The lookup inserts a null pointer for a new key, which the test below then fills.
        // Entries stay as long as the cache does, one for each distinct text and look.
        auto& made = stamps_[{text, look}];
        if (!made) {
            made = std::make_unique<JunkButton>(text, style);
            made->setAttribute(Qt::WA_DontShowOnScreen);
            // No layout ever sizes this button, so it takes its size hint here; size() returns
            // exactly that.
            made->resize(made->sizeHint());
        }
        return *made;
    }
    std::map<std::pair<QString, int>, std::unique_ptr<JunkButton>> stamps_;
};

}  // namespace recovery_rows

// Runs while the list's base class is still to be constructed, so the list pointer may only be
// stored here. The lambdas use it later, when the view measures or paints rows.
kit::RecoveryRowLook UniversalBinaryRecoveryRow::look(UniversalBinaryRecoveryList* list) {
    using recovery_rows::ButtonStamps;
    // Measuring and painting share one cache, and the shared pointer keeps it alive as long as any
    // copy of the lambdas.
    auto stamps = std::make_shared<ButtonStamps>();
    kit::RecoveryRowLook look;
    look.spacing = UniversalBinaryRecoveryList::kRowSpacing;
    look.rowHeight = [](int) {
        return UniversalBinaryRecoveryList::kRowHeight + UniversalBinaryRecoveryList::kRowSpacing;
    };
    // Titles depend on the row's flags, so the sizes are worked out from the current flags at each
    // call rather than kept.
    look.buttonSizes = [list, stamps](int row) -> std::optional<kit::RecoveryRowButtonSizes> {
        const JunkRecoveryRowFlags flags = list->flagsOf(row);
        return kit::RecoveryRowButtonSizes{
            stamps->size(deleteTitle(flags), JunkDestructiveButtonStyle{}),
            stamps->size(restoreTitle(flags), JunkSecondaryButtonStyle{})};
    };
    look.paintRecord = [list, stamps](QPainter& painter, const QModelIndex& index,
                                      const kit::RecoveryRowLayout& row) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(row.tile), 10, 10);
        painter.fillPath(shape, white(0.07));
        const QFont nameFont = kit::systemFont(13, FontWeight::bold);
        const QFont detailFont = kit::systemFont(11, FontWeight::medium);
        const QFontMetrics nameMetrics(nameFont);
        const QFontMetrics detailMetrics(detailFont);
        const QRect& text = row.text;
        painter.setFont(nameFont);
        painter.setPen(white(0.92));
        const QString name =
            index.siblingAtColumn(JunkRecoveryReceiptsModel::name).data().toString();
        // drawText with a point takes the baseline, not the top, so the ascent is added. The name
        // is elided in the middle, which keeps its start and its end readable.
        painter.drawText(QPoint(text.left(), text.top() + nameMetrics.ascent()),
                         kit::elidedMiddle(name, nameFont, text.width()));
        painter.setFont(detailFont);
        painter.setPen(white(0.54));
        const QString detail =
            index.siblingAtColumn(JunkRecoveryReceiptsModel::detail).data().toString();
        // The second baseline lies below the name's full height and a gap of 5: with a name height
        // of 16 and a detail ascent of 11 it is at top + 32.
        painter.drawText(
            QPoint(text.left(), text.top() + nameMetrics.height() + 5 + detailMetrics.ascent()),
            detailMetrics.elidedText(detail, Qt::ElideRight, text.width()));
        const JunkRecoveryRowFlags flags = list->flagsOf(index.row());
        const double opacity = flags.busy() ? kDisabledOpacity : 1.0;
        stamps->draw(painter, row.remove, deleteTitle(flags), JunkDestructiveButtonStyle{}, opacity,
                     row.focused == Part::remove);
        stamps->draw(painter, row.restore, restoreTitle(flags), JunkSecondaryButtonStyle{}, opacity,
                     row.focused == Part::restore);
    };
    return look;
}

UniversalBinaryRecoveryList::UniversalBinaryRecoveryList(QWidget* parent)
    : kit::RecoveryRowList(UniversalBinaryRecoveryRow::look(this), parent) {
    setObjectName(QStringLiteral("universalBinaryRecoveryList"));
    // All rows have the same height, so the view may measure one and reuse the result instead of
    // asking for each row.
    setUniformItemSizes(true);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral("background: transparent;"));
    kit::useDarkScrollBars(this);
}

void UniversalBinaryRecoveryList::setFlags(std::function<JunkRecoveryRowFlags(int)> flags) {
    flags_ = std::move(flags);
    viewport()->update();
}

// Before setFlags is called, rows get default flags, so the list can be measured and painted
// without a source.
JunkRecoveryRowFlags UniversalBinaryRecoveryList::flagsOf(int row) const {
    return flags_ ? flags_(row) : JunkRecoveryRowFlags{};
}

UniversalBinaryPurgeConfirmationBanner::UniversalBinaryPurgeConfirmationBanner(
    const QString& title, const QString& message, const QString& confirmTitle,
    std::function<void()> onCancel, std::function<void()> onConfirm, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("universalBinaryPurgeConfirmationBanner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    row->addWidget(
        new JunkSymbolView("exclamationmark.triangle.fill", 18, hexColor("FFD166"), 24, this), 0,
        Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(5);
    texts->addWidget(card::label(title.toStdString(), 13, FontWeight::semibold, white(0.92), this));
    texts->addWidget(card::paragraph(message.toStdString(), 11, 0.58, 2, this));
    row->addLayout(texts, 1);
    row->addSpacing(8);
    cancel_ = new JunkButton(qtText(platform::L("common.cancel", "Cancel")),
                             JunkSecondaryButtonStyle{}, this);
    confirm_ = new JunkButton(confirmTitle, JunkDestructiveButtonStyle{true}, this);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    buttons->addWidget(cancel_);
    buttons->addWidget(confirm_);
    row->addLayout(buttons);
    row->setAlignment(buttons, Qt::AlignVCenter);
    connect(cancel_, &QAbstractButton::clicked, this, [onCancel] { onCancel(); });
    connect(confirm_, &QAbstractButton::clicked, this, [onConfirm] { onConfirm(); });
}

void UniversalBinaryPurgeConfirmationBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel of inset centres the 1-wide stroke on the pixel edge row, so the outline is not
    // cut off at the widget's border.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(bounds, 12, 12);
    QColor fill = hexColor("3A1F1F");
    fill.setAlphaF(0.34f);
    painter.fillPath(shape, fill);
    QColor stroke = hexColor("FF8E8E");
    stroke.setAlphaF(0.26f);
    painter.strokePath(shape, QPen(stroke, 1));
}

namespace {

// The list's place when it has no receipt.
QWidget* makeEmptyState(QWidget* parent) {
    class Empty final : public QWidget {
      public:
        explicit Empty(QWidget* parent) : QWidget(parent) {
            auto* column = new QVBoxLayout(this);
            column->setContentsMargins(0, 34, 0, 34);
            column->setSpacing(10);
            column->addWidget(new JunkSymbolView("tray", 28, white(0.42), 0, this), 0,
                              Qt::AlignHCenter);
            column->addWidget(
                card::label(recoveryEmptyText(), 13, FontWeight::medium, white(0.62), this), 0,
                Qt::AlignHCenter);
        }

      protected:
        void paintEvent(QPaintEvent*) override {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), 12, 12);
            painter.fillPath(shape, white(0.06));
        }
    };
    auto* empty = new Empty(parent);
    empty->setObjectName(QStringLiteral("universalBinaryRecoveryEmpty"));
    return empty;
}

}  // namespace

UniversalBinaryRecoveryCard::UniversalBinaryRecoveryCard(
    JunkRecoveryReceiptsModel& receipts, UniversalBinaryRestoreState restoreState,
    std::function<void()> onClose, std::function<void(const Receipt&)> onRestore,
    std::function<void(const Receipt&)> onPurge,
    std::function<void(std::vector<Receipt>)> onPurgeAll, QWidget* parent)
    : JunkCardContent(620, parent),
      receipts_(receipts),
      restoreState_(std::move(restoreState)),
      onRestore_(std::move(onRestore)),
      onPurge_(std::move(onPurge)),
      onPurgeAll_(std::move(onPurgeAll)) {
    setObjectName(QStringLiteral("universalBinaryRecoveryCard"));
    QBoxLayout* column = card::column(this, 18, 24);
    column->addWidget(card::header(
        new card::Badge("clock.arrow.circlepath", hexColor("B7FF8A"), hexColor("5DD2FF"), 26),
        recoveryTitle(), recoveryDescription(), this));
    // Read once: the list or the empty state, the list's height and the presence of purgeAll_ all
    // follow from this count and are not revisited if the model changes later.
    const int count = receipts_.size();
    if (count > 0) {
        items_ = new kit::RowItemModel(receipts_, this);
        list_ = new UniversalBinaryRecoveryList(this);
        list_->setModel(items_);
        // Reads restoreState_ and the model anew at each call, so a repaint is enough to show a
        // changed state. The range check covers a row index that no longer has a receipt.
        list_->setFlags([this](int row) {
            return row >= 0 && row < receipts_.size()
                       ? recoveryRowFlags(restoreState_, receipts_.at(row).id)
                       : JunkRecoveryRowFlags{};
        });
        const int rowsHeight = count * (UniversalBinaryRecoveryList::kRowHeight +
                                        UniversalBinaryRecoveryList::kRowSpacing);
        list_->setFixedHeight(std::min(rowsHeight, kListMaximumHeight));
        connect(list_, &UniversalBinaryRecoveryList::pressed, this,
                [this](int row, UniversalBinaryRecoveryList::Part part) {
                    if (part == UniversalBinaryRecoveryList::Part::remove)
                        pressDelete(row);
                    else
                        pressRestore(row);
                });
        column->addWidget(list_);
    } else {
        empty_ = makeEmptyState(this);
        column->addWidget(empty_);
    }
    // The slot keeps the banner's place between the list and the buttons. While hidden it takes no
    // room in the column.
    bannerSlot_ = new QWidget(this);
    auto* slot = new QVBoxLayout(bannerSlot_);
    slot->setContentsMargins(0, 0, 0, 0);
    bannerSlot_->hide();
    column->addWidget(bannerSlot_);

    dismiss_ = new JunkButton(qtText(platform::L("common.cancel", "Cancel")),
                              JunkSecondaryButtonStyle{}, this);
    if (count > 0) {
        purgeAll_ =
            new JunkButton(qtText(recoveryPurgeAllTitle()), JunkDestructiveButtonStyle{true}, this);
        connect(purgeAll_, &QAbstractButton::clicked, this, [this] {
            if (recoveryOperationActive(restoreState_))
                return;
            banners_.askPurgeAll();
            syncBanner();
        });
    }
    // With no receipts purgeAll_ is null, so action_ is null as well and the button row is given
    // Cancel alone.
    action_ = purgeAll_;
    column->addLayout(card::buttonRow(dismiss_, purgeAll_));
    connect(dismiss_, &QAbstractButton::clicked, this, [onClose] { onClose(); });
    actions_ = {onClose, onClose};
    // Comes last because it applies the initial state to purgeAll_ and list_, which must exist by
    // then.
    syncEnabled();
}

// Left to itself, QWidget would delete the children in the order they were added, items_ before
// list_. Deleting the list here also takes it out of the card's children, so it is not deleted
// twice.
UniversalBinaryRecoveryCard::~UniversalBinaryRecoveryCard() {
    // The view goes before the adapter it shows.
    delete list_;
    list_ = nullptr;
}

// Leaves banners_ and banner_ untouched, which is why a question already on screen survives a
// change of state.
void UniversalBinaryRecoveryCard::setRestoreState(UniversalBinaryRestoreState state) {
    restoreState_ = std::move(state);
    syncEnabled();
}

// The range is tested before list_ is used, so an empty model returns early even though list_ is
// null then. Busy rows are refused here too, since their painted buttons cannot be disabled like
// widgets.
void UniversalBinaryRecoveryCard::pressDelete(int row) {
    if (row < 0 || row >= receipts_.size() || list_->flagsOf(row).busy())
        return;
    banners_.askPurge(receipts_.at(row));
    syncBanner();
}

void UniversalBinaryRecoveryCard::pressRestore(int row) {
    if (row < 0 || row >= receipts_.size() || list_->flagsOf(row).busy())
        return;
    onRestore_(receipts_.at(row));
}

// Copies the receipts in model order, so the result stays valid when the model changes, for
// instance while the purge callback is running.
std::vector<UniversalBinaryThinningReceipt> UniversalBinaryRecoveryCard::allReceipts() const {
    std::vector<Receipt> all;
    all.reserve(static_cast<std::size_t>(receipts_.size()));
    for (int i = 0; i < receipts_.size(); ++i)
        all.push_back(receipts_.at(i));
    return all;
}

void UniversalBinaryRecoveryCard::syncEnabled() {
    if (purgeAll_ != nullptr) {
        const bool active = recoveryOperationActive(restoreState_);
        purgeAll_->setEnabled(!active);
        purgeAll_->setOpacity(active ? kDisabledOpacity : 1.0);
    }
    if (list_ != nullptr)
        list_->viewport()->update();
}

// Rebuilds the banner from banners_ instead of editing it, so call it after each change to that
// state. A new question replaces the one shown.
void UniversalBinaryRecoveryCard::syncBanner() {
    if (banner_ != nullptr) {
        banner_->hide();
        // This often runs inside a click on the banner's own button, so the deletion waits for the
        // event loop; an immediate delete would destroy the button and the running lambda.
        banner_->deleteLater();
        banner_ = nullptr;
    }
    const auto texts = recoveryBannerTexts(banners_, allReceipts());
    if (!texts) {
        bannerSlot_->hide();
        return;
    }
    std::function<void()> confirm;
    if (banners_.pendingPurge) {
        confirm = [this] {
            // Copied before close(), which ends the pending question, so the callback does not
            // depend on banners_. The callback comes last, when the card's state is settled.
            const Receipt receipt = *banners_.pendingPurge;
            banners_.close();
            syncBanner();
            onPurge_(receipt);
        };
    } else {
        confirm = [this] {
            banners_.close();
            syncBanner();
            // The receipts are gathered at the click, not when the question was asked, so the
            // callback gets the model's rows as they are then.
            onPurgeAll_(allReceipts());
        };
    }
    banner_ = new UniversalBinaryPurgeConfirmationBanner(
        qtText(texts->title), qtText(texts->message), qtText(texts->confirmTitle),
        [this] {
            banners_.close();
            syncBanner();
        },
        std::move(confirm), bannerSlot_);
    bannerSlot_->layout()->addWidget(banner_);
    bannerSlot_->show();
    // Focus goes to Cancel, so pressing Space right after the banner appears drops the question
    // instead of confirming it.
    banner_->cancelButton()->setFocus(Qt::OtherFocusReason);
}

}  // namespace brivane::junk::ui
