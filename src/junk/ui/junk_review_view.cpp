/*
 * Shows the results of a scan and keeps them in step with the view model. The constructor builds
 * the column of Restart, headline texts, View All and card area, and ties the buttons to model or
 * controller calls that run through the context's perform function along with their animation.
 * refresh then reads the scan state, totals and counts and pushes them into the labels and cards,
 * so it has to run after a change to any of these. CardArea places the cards on its own resize,
 * and paintEvent lays a backing under the words that stand on the open background.
 */
#include "junk/ui/junk_review_view.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/painting.h"
#include "app/kit/paragraph_label.h"
#include "app/kit/symbols.h"
#include "app/shell/ui/shell_widgets.h"
#include "junk/ui/junk_review_cards.h"
#include "junk/ui/junk_visual_kit.h"
#include "junk/viewmodel/junk_cleanup_pages.h"
#include "junk/viewmodel/junk_cleanup_view_model.h"
#include "junk/viewmodel/junk_node_queries.h"
#include "junk/viewmodel/junk_review_controller.h"
#include "junk/viewmodel/junk_review_texts.h"

namespace brivane::junk::ui {

namespace {

using Category = JunkCleanupManagerCategory;
using kit::qtText;
using kit::white;

// This is also the side of the symbol's square. sizeHint and paintEvent both count from these two
// constants, so the reserved width and the drawn text stay in agreement.
constexpr double kPlainFontSize = 14;
constexpr double kPlainSpacing = 7;

QFont plainFont() {
    return kit::systemFont(kPlainFontSize, FontWeight::semibold);
}

// Rounds outwards to whole pixels, so a card is never smaller than its computed place: x 10.4 with
// width 100.2 ends at 110.6 and becomes x 10 with width 101.
QRect toRect(const JunkCardRect& r) {
    return QRectF(r.x, r.y, r.width, r.height).toAlignedRect();
}

}  // namespace

JunkPlainButton::JunkPlainButton(std::string symbol, const QString& text, QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol)) {
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

QSize JunkPlainButton::sizeHint() const {
    const QFontMetricsF metrics(plainFont());
    return {static_cast<int>(
                std::ceil(kPlainFontSize + kPlainSpacing + metrics.horizontalAdvance(text()))),
            static_cast<int>(std::ceil(metrics.height()))};
}

void JunkPlainButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The opacity applies to everything drawn after it, so it has to come before the symbol and
    // the text. Pressed, the 0.75 white ink comes out at 0.45.
    if (isDown()) {
        painter.setOpacity(0.6);
    }
    const QColor ink = white(0.75);
    // Centres the symbol's square in the height of the button, to match the vertical centring of
    // the text: at a height of 18 it starts at 2.
    const double y = (height() - kPlainFontSize) / 2;
    kit::paintSymbol(painter, symbol_, QRectF(0, y, kPlainFontSize, kPlainFontSize), kPlainFontSize,
                     QBrush(ink));
    painter.setFont(plainFont());
    painter.setPen(ink);
    const double x = kPlainFontSize + kPlainSpacing;
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

// Lays the four cards out by the card block's geometry for the area's own size; what
// does not fit is clipped at the area's edges.
class JunkCleanupReviewView::CardArea final : public QWidget {
  public:
    explicit CardArea(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TranslucentBackground);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    // Must be called before the area gets its first resize event, since resizeEvent uses all four
    // pointers without checking them. The page does so right after creating the cards.
    void setCards(QWidget* system, QWidget* trash, QWidget* binaries, QWidget* xcode) {
        system_ = system;
        trash_ = trash;
        binaries_ = binaries;
        xcode_ = xcode;
    }

  protected:
    void resizeEvent(QResizeEvent*) override {
        const JunkCardBlockGeometry g = cardBlockGeometry(width(), height());
        system_->setGeometry(toRect(g.systemJunk));
        trash_->setGeometry(toRect(g.trash));
        binaries_->setGeometry(toRect(g.universalBinaries));
        xcode_->setGeometry(toRect(g.xcodeJunk));
    }

  private:
    QWidget* system_ = nullptr;
    QWidget* trash_ = nullptr;
    QWidget* binaries_ = nullptr;
    QWidget* xcode_ = nullptr;
};

JunkCleanupReviewView::JunkCleanupReviewView(JunkPageContext context, QWidget* parent)
    : JunkPage(parent), context_(std::move(context)) {
    setObjectName(QStringLiteral("junkReviewPage"));
    setAttribute(Qt::WA_TranslucentBackground);
    // The button callbacks hold this reference, so the model has to live for as long as the page's
    // buttons can be clicked.
    JunkCleanupViewModel& model = context_.model;
    const auto perform = context_.perform;
    // A maker of callbacks: the outer call runs now and fixes the category by value, and the
    // function it returns runs on the click. The model changes inside perform, which receives the
    // 0.3 ease together with the change.
    const auto openManager = [perform, &model](Category category) {
        return [perform, &model, category] {
            perform(Animation::easeInOut(0.3), [&model, category] { model.openManager(category); });
        };
    };
    // Has the same shape as openManager, but goes to the controller and with its own spring. It
    // captures the page itself, which holds because the buttons that own these callbacks are its
    // descendants and go away with it.
    const auto clean = [perform, this](Category category) {
        return [perform, this, category] {
            perform(cleanCategorySpring(),
                    [this, category] { context_.controller.clean(category); });
        };
    };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* top = new QHBoxLayout();
    top->setContentsMargins(46, 0, 0, 0);
    restart_ = new JunkPlainButton("arrow.counterclockwise", qtText(reviewRestartTitle()), this);
    restart_->setObjectName(QStringLiteral("junkRestartButton"));
    // A click only raises the model's confirmation flag; nothing is restarted from here. No
    // animation is handed to perform.
    connect(restart_, &QAbstractButton::clicked, this, [perform, &model] {
        perform(std::nullopt, [&model] { model.setRestartConfirmationPresented(true); });
    });
    top->addWidget(restart_, 0, Qt::AlignVCenter);
    top->addStretch(1);
    auto* topRow = new QWidget(this);
    topRow->setFixedHeight(34);
    topRow->setLayout(top);
    column->addWidget(topRow);

    auto* header = new QVBoxLayout();
    header->setContentsMargins(0, 10, 0, 36);
    header->setSpacing(22);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(8);
    headline_ =
        new kit::ParagraphLabel({}, kit::systemFont(28, FontWeight::bold), white(0.94), 6, this);
    headline_->setObjectName(QStringLiteral("junkReviewHeadline"));
    headline_->setAlignment(Qt::AlignHCenter);
    texts->addWidget(headline_);
    subtitle_ = shell::ui::makeLabel({}, 14, FontWeight::medium, white(0.55), this);
    subtitle_->setAlignment(Qt::AlignHCenter);
    texts->addWidget(subtitle_);
    // Under the headline it qualifies: the total leaves out what could not be read.
    unreadNote_ =
        new kit::ParagraphLabel({}, kit::systemFont(14, FontWeight::medium), white(0.55), 4, this);
    unreadNote_->setObjectName(QStringLiteral("junkReviewUnreadNote"));
    unreadNote_->setAlignment(Qt::AlignHCenter);
    texts->addWidget(unreadNote_);
    header->addLayout(texts);
    viewAll_ = new JunkButton(qtText(reviewViewAllTitle()), JunkViewAllButtonStyle{}, this);
    viewAll_->setObjectName(QStringLiteral("junkViewAllButton"));
    connect(viewAll_, &QAbstractButton::clicked, this, [perform, &model] {
        perform(Animation::easeInOut(0.3), [&model] { model.openManagerForAllCategories(); });
    });
    header->addWidget(viewAll_, 0, Qt::AlignHCenter);
    column->addLayout(header);

    // The cards are created as children of the area, not of the page, because cardBlockGeometry
    // gives places relative to the area's own top-left corner.
    auto* area = new CardArea(this);
    system_ =
        new JunkSystemCard(openManager(Category::systemJunk), clean(Category::systemJunk), area);
    trash_ = new JunkWideCard(Category::trashBins, openManager(Category::trashBins),
                              clean(Category::trashBins), area);
    // The small cards take only the callback for Check, so cleaning these two categories cannot be
    // started from this page's cards.
    binaries_ = new JunkSmallCard(Category::universalBinaries,
                                  openManager(Category::universalBinaries), area);
    xcode_ = new JunkSmallCard(Category::xcodeJunk, openManager(Category::xcodeJunk), area);
    area->setCards(system_, trash_, binaries_, xcode_);
    auto* areaBox = new QVBoxLayout();
    areaBox->setContentsMargins(44, 0, 44, 36);
    areaBox->addWidget(area);
    // The stretch gives the cards all the height that the rows above leave over.
    column->addLayout(areaBox, 1);
    // Runs last because it writes to the labels, View All and all four cards, and those pointers
    // are unset until the lines above have run.
    refresh(std::nullopt);
}

void JunkCleanupReviewView::paintEvent(QPaintEvent*) {
    // Restart and the headline lie straight on the window's field, where the green glow
    // can be as light as their white: each gets the legible floor under its words.
    QPainter painter(this);
    // Giving the layout to topRow made Restart a child of that row, so its own geometry is in the
    // row's coordinates and has to be mapped to the page. The headline is a direct child of the
    // page, which is why its geometry can be used as it is further down.
    kit::paintTextFloor(painter, QRectF(restart_->mapTo(this, QPoint()), restart_->size()));
    const QFontMetricsF metrics(headline_->font());
    // The label spans the column, but the backing should be only as wide as the words. It takes
    // the longest wrapped line and centres it: in a box from 0 to 900 with a longest line of 400,
    // it covers 250 to 650.
    double widest = 0;
    for (const QString& line : headline_->lines(headline_->width())) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    const QRectF box(headline_->geometry());
    kit::paintTextFloor(painter,
                        QRectF(box.center().x() - widest / 2, box.top(), widest, box.height()));
}

// The animation passed in is not used: texts change at once, and the cards bring their own spring
// for Clean.
void JunkCleanupReviewView::refresh(const std::optional<Animation>&) {
    const JunkCleanupViewModel& model = context_.model;
    // The headline counts what the categories hold, as the cards and View All do; the
    // engine's total counts only what is selected by default.
    const std::int64_t total = model.totalSizeAllCategories();
    headline_->setText(qtText(reviewHeadline(model.state(), total, model.result().read)));
    // An absent text hides its label and also empties it, so no words from an earlier scan remain
    // behind. The unread note below follows the same pattern.
    const std::optional<std::string> stopped = reviewStoppedSubtitle(model.state());
    subtitle_->setVisible(stopped.has_value());
    subtitle_->setText(stopped ? qtText(*stopped) : QString());
    const std::optional<std::string> unread = reviewUnreadNote(model.result().read);
    unreadNote_->setVisible(unread.has_value());
    unreadNote_->setText(unread ? qtText(*unread) : QString());
    // Enabled state and opacity are derived from the same total, so View All cannot look available
    // while it refuses clicks because of an older number.
    viewAll_->setEnabled(reviewViewAllEnabled(total));
    viewAll_->setOpacity(reviewViewAllOpacity(total));

    system_->setValues(model.categoryTotalSize(Category::systemJunk),
                       model.selectedItemCount(Category::systemJunk));
    // The count covers all items of the category while the flag looks only at the selected ones:
    // with 5 items and none selected, the card gets 5 and false. The Trash share is worked out
    // anew from the selected removal targets at each refresh.
    trash_->setValues(model.categoryTotalSize(Category::trashBins),
                      model.itemCount(Category::trashBins),
                      model.selectedItemCount(Category::trashBins) > 0,
                      trashShare(selectedFileRemovalTargets(model.rootNodes(Category::trashBins))));
    binaries_->setValues(model.categoryTotalSize(Category::universalBinaries),
                         model.itemCount(Category::universalBinaries));
    xcode_->setValues(model.categoryTotalSize(Category::xcodeJunk),
                      model.itemCount(Category::xcodeJunk));
}

}  // namespace brivane::junk::ui
