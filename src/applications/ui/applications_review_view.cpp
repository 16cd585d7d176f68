/*
 * Builds the review screen as one column and keeps it in step with the view model. Each change
 * there runs sync(), which updates the headline and calls rebuild() on the card grid. The grid
 * compares a signature of the card texts and icon paths with the last one, and only when they
 * differ deletes its four cards, makes them anew from the report and places them. Cards are filled
 * once, when made, and their buttons call into the view model by reference, so it has to outlive
 * this screen.
 */
#include "applications/ui/applications_review_view.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/painting.h"
#include "app/kit/paragraph_label.h"
#include "app/kit/symbols.h"
#include "app/shell/shell_chrome.h"
#include "app/shell/ui/permission_guide.h"
#include "app/shell/ui/shell_widgets.h"
#include "applications/ui/applications_chrome.h"
#include "applications/viewmodel/applications_screen_values.h"
#include "applications/viewmodel/applications_view_model.h"
#include "platform/text/localization.h"
#include "scan/permission_manager.h"

namespace brivane::apps_ui {

using kit::qtText;
using kit::white;
using platform::L;
using Category = ApplicationsManagerCategory;
using Sidebar = ApplicationsViewModel::LeftoversSidebar;

namespace {

// The top bar's Restart: a symbol and a word, no chrome, with room either side for the
// focus ring to clear them.
class RestartButton : public FocusRingButton {
  public:
    // Used by sizeHint(), by paintEvent() and, subtracted, by the screen's bar margin: 46 - 6 = 40
    // puts the button at 40 and its symbol at 46.
    static constexpr int kPadX = 6;

    explicit RestartButton(QWidget* parent) : FocusRingButton(parent) {
        setLabel(qtText(L("common.restart", "Restart")));
        setFont(kit::systemFont(14, FontWeight::semibold));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setObjectName(QStringLiteral("applicationsRestart"));
    }
    // The 14 and 7 make the 21 at which paintEvent() starts the word after the pad, so the two
    // must change together. A word 60 wide gives 6 + 14 + 7 + 60 + 6 = 93.
    QSize sizeHint() const override {
        return {kPadX + 14 + 7 + QFontMetrics(font()).horizontalAdvance(label()) + kPadX, 34};
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(isDown() ? 0.7 : 1);
        const QColor colour = white(0.75);
        kit::paintSymbol(painter, "arrow.counterclockwise",
                         QRectF(kPadX, (height() - 16) / 2.0, 16, 16), 14, colour);
        painter.setPen(colour);
        painter.setFont(font());
        painter.drawText(QRectF(kPadX + 21, 0, width() - kPadX - 21, height()),
                         Qt::AlignVCenter | Qt::AlignLeft, label());
    }
    // No chrome: the ring rounds the symbol and the word.
    RingShape ringShape() const override { return {QRectF(rect()).adjusted(0, 4, 0, -4), 6}; }
};

// "Manage My Apps": glass fill and hairline, corners of 12.
class ManageButton : public FocusRingButton {
  public:
    explicit ManageButton(QWidget* parent) : FocusRingButton(parent) {
        setLabel(qtText(L("applications.review.manage_apps", "Manage My Apps")));
        setFont(kit::systemFont(14, FontWeight::bold));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setObjectName(QStringLiteral("applicationsManageApps"));
    }
    // The label is drawn centred on the whole face, so the 40 and 22 become 20 on either side and
    // 11 above and below it.
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(label()) + 40, metrics.height() + 22};
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(isDown() ? 0.7 : 1);
        const QRectF face = QRectF(rect());
        // The radius 12 is given three times: here, to the outline and in ringShape(). They have
        // to agree, or fill, hairline and focus ring part at the corners.
        const QPainterPath shape = kit::continuousRoundedRect(face, 12);
        // The glass lies on the material: straight on the field, the glow can be as light
        // as the white label.
        kit::paintMaterial(painter, shape, Material::ultraThin);
        painter.fillPath(shape, white(0.16));
        kit::strokeContinuousOutline(painter, face, 12, white(0.16));
        painter.setPen(white(0.92));
        painter.setFont(font());
        painter.drawText(face, Qt::AlignCenter, label());
    }
    RingShape ringShape() const override { return {QRectF(rect()), 12}; }
};

QLabel* cardTitle(const std::string& text, double size, QWidget* parent) {
    QLabel* label = shell::ui::makeLabel(qtText(text), size, FontWeight::bold, Qt::white, parent);
    label->setWordWrap(true);
    return label;
}

kit::ParagraphLabel* cardSubtitle(const std::string& text, QWidget* parent) {
    return new kit::ParagraphLabel(qtText(text), kit::systemFont(16, FontWeight::medium),
                                   white(0.68), 4, parent);
}

// The button is both sender and context of the connection, so the moved-in action lives and dies
// with it. The actions passed here capture the view model by reference.
CardButton* button(CardButton::Kind kind, const QString& text, const QString& name, QWidget* parent,
                   std::function<void()> action) {
    auto* made = new CardButton(kind, text, parent);
    made->setObjectName(name);
    QObject::connect(made, &QAbstractButton::clicked, made,
                     [action = std::move(action)] { action(); });
    return made;
}

QString checkText() {
    return qtText(L("common.check", "Check"));
}

QWidget* iconRow(const std::vector<platform::FileURL>& urls, double size, int spacing,
                 QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (const platform::FileURL& url : urls) {
        auto* badge = new AppIconBadge(size, row);
        badge->setBundlePath(url.path());
        layout->addWidget(badge);
    }
    return row;
}

// A card's column: padded all round, no spacing of its own.
QVBoxLayout* cardColumn(QWidget* card, int padding) {
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(0);
    return layout;
}

QWidget* updaterCard(ApplicationsViewModel& vm, QWidget* parent) {
    const ApplicationsReport& report = vm.report();
    const ReviewCardTexts texts = updaterCardTexts(report);
    auto* card = new ApplicationsGlassCard(parent);
    card->setObjectName(QStringLiteral("applicationsUpdaterCard"));
    auto* layout = cardColumn(card, 24);
    layout->addWidget(cardTitle(texts.title, 22, card));
    layout->addSpacing(12);
    layout->addWidget(cardSubtitle(texts.subtitle, card));
    // This stretch and the one after the picture are equal, so the picture floats midway between
    // the words and the buttons.
    layout->addStretch(1);
    // Results win over an incomplete check: with both found and incomplete set, the icons show.
    // Only without findings does incomplete choose between the warning triangle and the tick.
    QWidget* picture =
        texts.found ? iconRow(updaterCardIcons(report), 76, 14, card)
        : texts.incomplete
            ? new ApplicationsCardHeroBadge("exclamationmark.triangle", kit::hexColor("FFB347"),
                                            120, card)
            : new ApplicationsCardHeroBadge("checkmark", kit::hexColor("6BD896"), 120, card);
    layout->addWidget(picture, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // Check and Update share this action: Update installs nothing from here, it opens the same
    // category. Only Update can be disabled, by primaryEnabled.
    const auto open = [&vm] { vm.openManager(Category::updates); };
    buttons->addWidget(button(CardButton::Kind::secondary, checkText(),
                              QStringLiteral("applicationsUpdaterCheck"), card, open));
    auto* update = button(CardButton::Kind::primary,
                          qtText(L("applications.review.updates.update_button", "Update")),
                          QStringLiteral("applicationsUpdaterUpdate"), card, open);
    update->setEnabled(texts.primaryEnabled);
    buttons->addWidget(update);
    layout->addLayout(buttons);
    return card;
}

QWidget* unusedCard(ApplicationsViewModel& vm, QWidget* parent) {
    const ApplicationsReport& report = vm.report();
    const ReviewCardTexts texts = unusedCardTexts(report);
    auto* card = new ApplicationsGlassCard(parent);
    card->setObjectName(QStringLiteral("applicationsUnusedCard"));
    auto* layout = cardColumn(card, 24);
    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    auto* words = new QVBoxLayout;
    words->setSpacing(12);
    words->addWidget(cardTitle(texts.title, 22, card));
    words->addWidget(cardSubtitle(texts.subtitle, card));
    top->addLayout(words, 1);
    // Adds to the row's own spacing of 16, which makes 28 between the words and the icons.
    top->addSpacing(12);
    if (texts.found)
        top->addWidget(iconRow(unusedCardIcons(report), 56, 10, card), 0, Qt::AlignTop);
    layout->addLayout(top);
    layout->addStretch(1);
    // The stretch may shrink to nothing in a low card; these 4 remain between the words and the
    // buttons.
    layout->addSpacing(4);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(button(CardButton::Kind::secondary, checkText(),
                              QStringLiteral("applicationsUnusedCheck"), card,
                              [&vm] { vm.openManager(Category::uninstall); }));
    layout->addLayout(buttons);
    return card;
}

// One builder for two cards. The flag picks the texts, object names, symbol and sidebar side, and
// only the leftovers card gets a second button.
QWidget* smallCard(ApplicationsViewModel& vm, bool leftovers, QWidget* parent) {
    const ApplicationsReport& report = vm.report();
    const ReviewCardTexts texts =
        leftovers ? leftoversCardTexts(report) : installersCardTexts(report);
    auto* card = new ApplicationsGlassCard(parent);
    card->setObjectName(leftovers ? QStringLiteral("applicationsLeftoversCard")
                                  : QStringLiteral("applicationsInstallersCard"));
    auto* layout = cardColumn(card, 20);
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(cardTitle(texts.title, 20, card), 1, Qt::AlignTop);
    top->addSpacing(4);
    top->addWidget(leftovers ? new ApplicationsCardHeroBadge("puzzlepiece.extension.fill",
                                                             kit::hexColor("5BB6FF"), 64, card)
                             : new ApplicationsCardHeroBadge("square.stack.3d.up.fill",
                                                             kit::hexColor("78C8FF"), 64, card),
                   0, Qt::AlignTop);
    layout->addLayout(top);
    layout->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // Each list opens on its own side of the leftovers manager.
    const auto open = [&vm, leftovers] {
        vm.openLeftovers(leftovers ? Sidebar::orphans : Sidebar::installers);
    };
    buttons->addWidget(button(CardButton::Kind::secondary, checkText(),
                              leftovers ? QStringLiteral("applicationsLeftoversCheck")
                                        : QStringLiteral("applicationsInstallersCheck"),
                              card, open));
    if (leftovers) {
        // Remove deletes nothing by itself. It runs the same action as Check and opens the orphans
        // side; primaryEnabled decides whether it can be pressed.
        auto* remove = button(CardButton::Kind::primary, qtText(L("common.remove", "Remove")),
                              QStringLiteral("applicationsLeftoversRemove"), card, open);
        remove->setEnabled(texts.primaryEnabled);
        buttons->addWidget(remove);
    }
    layout->addLayout(buttons);
    return card;
}

}  // namespace

ApplicationsReviewView::ApplicationsReviewView(ApplicationsViewModel& viewModel,
                                               PermissionManager* permissions, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QHBoxLayout;
    // The symbol stays 46 from the edge.
    bar->setContentsMargins(46 - RestartButton::kPadX, 0, 0, 0);
    restart_ = new RestartButton(this);
    // The click only raises the confirmation flag on the view model; nothing is restarted from
    // here.
    connect(restart_, &QAbstractButton::clicked, this,
            [this] { viewModel_.setRestartConfirmationPresented(true); });
    bar->addWidget(restart_);
    bar->addStretch(1);
    auto* barHost = new QWidget(this);
    barHost->setFixedHeight(34);
    barHost->setLayout(bar);
    layout->addWidget(barHost);

    auto* banner = new shell::ui::FullDiskAccessBanner(
        permissions != nullptr ? *permissions : PermissionManager::shared(),
        shell::isFullDiskAccessBannerForced(), this);
    banner->setMaximumWidth(760);
    auto* bannerRow = new QHBoxLayout;
    bannerRow->setContentsMargins(46, 0, 46, 8);
    bannerRow->addWidget(banner, 0, Qt::AlignHCenter);
    layout->addLayout(bannerRow);

    layout->addSpacing(10);
    headline_ = shell::ui::makeLabel({}, 28, FontWeight::bold, white(0.94), this);
    headline_->setAlignment(Qt::AlignCenter);
    headline_->setWordWrap(true);
    headline_->setObjectName(QStringLiteral("applicationsHeadline"));
    layout->addWidget(headline_);
    layout->addSpacing(22);
    manage_ = new ManageButton(this);
    connect(manage_, &QAbstractButton::clicked, this,
            [this] { viewModel_.openManager(Category::uninstall); });
    layout->addWidget(manage_, 0, Qt::AlignHCenter);
    layout->addSpacing(36);

    grid_ = new ReviewCardGrid(viewModel_, this);
    auto* gridRow = new QHBoxLayout;
    gridRow->setContentsMargins(44, 0, 44, 36);
    gridRow->addWidget(grid_);
    layout->addLayout(gridRow, 1);

    // Connected last because sync() uses headline_ and grid_. The direct call gives both their
    // first content, since the signal tells only of later changes.
    changed_ = viewModel_.changed.connect([this] { sync(); });
    sync();
}

void ApplicationsReviewView::sync() {
    const QString headline = qtText(
        manageableAppsHeadline(static_cast<int>(viewModel_.report().manageableApps().size())));
    if (headline_->text() != headline)
        headline_->setText(headline);
    grid_->rebuild();
}

ReviewCardGrid::ReviewCardGrid(ApplicationsViewModel& viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void ReviewCardGrid::rebuild() {
    // Made again only when what the cards show changed, so focus and presses survive.
    const ApplicationsReport& report = viewModel_.report();
    std::string signature;
    // The line break after each part keeps neighbours apart: "ab" and "c" give a different
    // signature from "a" and "bc". Anything new that a card shows has to be added here, or a
    // change in it alone won't reach the screen.
    for (const ReviewCardTexts& texts : {updaterCardTexts(report), unusedCardTexts(report),
                                         leftoversCardTexts(report), installersCardTexts(report)})
        signature += texts.title + '\n' + texts.subtitle + '\n';
    for (const auto& urls : {updaterCardIcons(report), unusedCardIcons(report)})
        for (const platform::FileURL& url : urls)
            signature += url.path() + '\n';
    // The first slot stands for all four, which are made and deleted together. Testing it makes
    // sure the first call builds, when there is nothing yet to compare with.
    if (cards_[0] != nullptr && signature == signature_)
        return;
    signature_ = std::move(signature);
    // By reference, so that the slots themselves become null. Deleting a card takes its child
    // widgets and their click connections with it; on the first run the slots are null and delete
    // does nothing.
    for (QWidget*& card : cards_) {
        delete card;
        card = nullptr;
    }
    // The index is a contract with place() and card(): 0 updates, 1 unused apps, 2 leftovers, 3
    // installers.
    cards_[0] = updaterCard(viewModel_, this);
    cards_[1] = unusedCard(viewModel_, this);
    cards_[2] = smallCard(viewModel_, true, this);
    cards_[3] = smallCard(viewModel_, false, this);
    // Qt leaves a child hidden when it is added to a parent already on screen, so each new card is
    // shown by hand.
    for (QWidget* card : cards_)
        card->show();
    // New cards cause no resize event of the grid, so they are given their places here.
    place();
}

void ReviewCardGrid::resizeEvent(QResizeEvent*) {
    place();
}

// The updates card fills the left column; on the right the unused card lies over the two small
// ones. A resize can arrive before the first rebuild(), hence the check for null.
void ReviewCardGrid::place() {
    if (cards_[0] == nullptr)
        return;
    const ReviewGrid g = reviewGrid(width(), height());
    // Centres the cards when the rule gives less than the full width: 1000 wide with a grid of 900
    // starts at 50.
    const double left = (width() - g.width) / 2;
    // Rounds each of the four values to the nearest pixel, where a plain cast would cut 327.6 down
    // to 327.
    const auto at = [](double x, double y, double w, double h) {
        return QRect(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)),
                     static_cast<int>(std::lround(w)), static_cast<int>(std::lround(h)));
    };
    cards_[0]->setGeometry(at(left, 0, g.updaterWidth, g.height));
    // The same gap of 16 parts the columns, the two rows and the small cards. With left at 50 and
    // an updates card of 400, the right column begins at 466.
    const double right = left + g.updaterWidth + 16;
    cards_[1]->setGeometry(at(right, 0, g.rightWidth, g.unusedHeight));
    const double bottom = g.unusedHeight + 16;
    cards_[2]->setGeometry(at(right, bottom, g.bottomCardWidth, g.bottomHeight));
    cards_[3]->setGeometry(
        at(right + g.bottomCardWidth + 16, bottom, g.bottomCardWidth, g.bottomHeight));
}

}  // namespace brivane::apps_ui
