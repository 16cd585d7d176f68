#include "performance/ui/performance_review_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/painting.h"
#include "app/kit/paragraph_label.h"
#include "app/kit/symbols.h"
#include "app/shell/animation_transaction.h"
#include "app/shell/ui/shell_widgets.h"
#include "performance/ui/performance_widgets.h"
#include "performance/viewmodel/performance_optimization_view_model.h"
#include "performance/viewmodel/performance_screen_values.h"
#include "performance/viewmodel/performance_texts.h"
#include "platform/text/localization.h"

namespace brivane::performance::ui {

using kit::hexColor;
using kit::qtText;
using kit::white;
using platform::L;
using Category = PerformanceDetailCategory;

namespace {

QVBoxLayout* cardColumn(QWidget* card, int padding, int spacing) {
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(spacing);
    return column;
}

// The RAM chip of the free-RAM card.
class RAMChip final : public QWidget {
  public:
    explicit RAMChip(QWidget* parent) : QWidget(parent) { setFixedHeight(96 + 34 + 20); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF chip(width() / 2.0 - 43, 10, 86, 96);
        const QPainterPath shape = kit::continuousRoundedRect(chip, 8);
        kit::paintShadow(painter, shape, hexColor("FF8A12", 0.36), 18, QPointF(0, 10));
        QLinearGradient fill(chip.topLeft(), chip.bottomLeft());
        fill.setColorAt(0, hexColor("FFE082"));
        fill.setColorAt(1, hexColor("FF8A12"));
        painter.fillPath(shape, fill);
        painter.setFont(kit::systemFont(24, FontWeight::black, FontDesign::rounded));
        painter.setPen(hexColor("6B1600"));
        painter.drawText(chip.translated(0, -12), Qt::AlignCenter, qtText(L("RAM", "RAM")));
        const double rowWidth = 6 * 7 + 5 * 5;
        for (int i = 0; i < 6; ++i) {
            const QRectF pin(chip.center().x() - rowWidth / 2 + i * 12, chip.center().y() + 28 - 11,
                             7, 22);
            painter.fillPath(kit::continuousRoundedRect(pin, 3), hexColor("EF4A16"));
        }
    }
};

// The drawn tiles of the two small cards.
}  // namespace

// The drawn tiles of the two small cards; the login card shows the representative
// item's own icon when there is one.
class SmallCardIcon final : public QWidget {
  public:
    SmallCardIcon(bool login, QWidget* parent) : QWidget(parent), login_(login) {
        setFixedSize(60, 60);
    }
    void setIconPath(std::string path) {
        if (path == iconPath_)
            return;
        iconPath_ = std::move(path);
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (login_ && !iconPath_.empty()) {
            paintTaskIcon(painter, QRectF(0, 0, 60, 60), PerformanceTaskKind::loginItem, iconPath_);
            return;
        }
        const QRectF box(2, 2, 56, 56);
        const QPainterPath tile = kit::continuousRoundedRect(box, 12);
        kit::paintShadow(painter, tile, hexColor("FF8A12", 0.36), 8, QPointF(0, 3));
        QLinearGradient fill(box.topLeft(), box.bottomLeft());
        fill.setColorAt(0, hexColor("FFB23A"));
        fill.setColorAt(1, hexColor("EF4A16"));
        painter.fillPath(tile, fill);
        painter.save();
        painter.setClipPath(tile);
        QLinearGradient gloss(0, box.top(), 0, box.top() + 30);
        gloss.setColorAt(0, white(0.34));
        gloss.setColorAt(1, white(0));
        painter.fillRect(QRectF(box.left(), box.top(), box.width(), 30), gloss);
        painter.restore();
        if (login_) {
            kit::paintSymbol(painter, "person.fill", box, 28, Qt::white);
            return;
        }
        painter.save();
        painter.translate(box.center() + QPointF(-10, 14));
        painter.rotate(-30);
        const double sizes[] = {5, 4, 3};
        const double alphas[] = {0.62, 0.38, 0.22};
        double x = -9;
        for (int i = 0; i < 3; ++i) {
            painter.setBrush(white(alphas[i]));
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(QRectF(x, -sizes[i] / 2, sizes[i], sizes[i]));
            x += sizes[i] + 3;
        }
        painter.restore();
        painter.save();
        painter.translate(box.center() + QPointF(4, -3));
        painter.rotate(-12);
        kit::paintSymbol(painter, "paperplane.fill", QRectF(-28, -28, 56, 56), 26, Qt::white);
        painter.restore();
    }

  private:
    bool login_;
    std::string iconPath_;
};

class CompletionChip final : public QWidget {
  public:
    explicit CompletionChip(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("completionChip"));
    }
    void setSummary(const PerformanceMaintenanceCompletionSummary& summary) {
        failures_ = summary.hasFailures();
        label_ = qtText(completionChipLabel(summary));
        const QFontMetrics metrics(kit::systemFont(14, FontWeight::bold));
        setFixedSize(10 + 22 + 8 + metrics.horizontalAdvance(label_) + 10 + 2, 34);
        update();
    }
    bool showsFailures() const { return failures_; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.fillPath(kit::continuousRoundedRect(box, 10), white(0.06));
        const QRectF badge(box.left() + 10, box.center().y() - 11, 22, 22);
        QPainterPath circle;
        circle.addEllipse(badge);
        kit::paintShadow(painter, circle, QColor(0, 0, 0, 46), 3, QPointF(0, 1));
        painter.fillPath(circle, hexColor(failures_ ? "FFD36A" : "63E6A2"));
        kit::paintSymbol(painter, failures_ ? "exclamationmark" : "checkmark", badge, 12,
                         hexColor(failures_ ? "7A4500" : "06401D"));
        painter.setFont(kit::systemFont(14, FontWeight::bold));
        painter.setPen(hexColor(failures_ ? "FFD36A" : "63E6A2"));
        painter.drawText(QRectF(badge.right() + 8, box.top(), box.width(), box.height()),
                         Qt::AlignVCenter | Qt::AlignLeft, label_);
    }

  private:
    bool failures_ = false;
    QString label_;
};

namespace {

// The cards' area: the grid's sizes, placed at the top centre of the reader.
class CardGrid final : public QWidget {
  public:
    CardGrid(QWidget* ram, QWidget* wide, QWidget* login, QWidget* background, QWidget* parent)
        : QWidget(parent), ram_(ram), wide_(wide), login_(login), background_(background) {
        for (QWidget* card : {ram, wide, login, background}) {
            card->setParent(this);
            card->show();
            // New texts may need other heights: the rows are worked out again.
            card->installEventFilter(this);
        }
    }

  protected:
    void resizeEvent(QResizeEvent*) override { arrange(); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest)
            arrange();
        return QWidget::eventFilter(watched, event);
    }

  private:
    void arrange() {
        const QRectF reader(44, 0, std::max(0, width() - 88), std::max(0, height() - 28));
        auto grid = performanceReviewGrid(reader.width(), reader.height());
        const double smallWidth = std::max(0.0, (grid.rightColumnWidth - 16) / 2);
        // Our fonts run wider than the system's: at narrow widths the wide card's texts
        // wrap onto more lines than its share holds.
        fitReviewRows(
            grid, neededHeight(wide_, grid.rightColumnWidth),
            std::max(neededHeight(login_, smallWidth), neededHeight(background_, smallWidth)));
        const double left = reader.left() + (reader.width() - grid.rowWidth) / 2;
        const double top = reader.top();
        const auto place = [](QWidget* card, double x, double y, double w, double h) {
            card->setGeometry(QRectF(x, y, w, h).toRect());
        };
        place(ram_, left, top, grid.ramCardWidth, grid.cardHeight);
        const double right = left + grid.ramCardWidth + 16;
        place(wide_, right, top, grid.rightColumnWidth, grid.wideCardHeight);
        const double smallTop = top + grid.wideCardHeight + 16;
        place(login_, right, smallTop, smallWidth, grid.smallCardHeight);
        place(background_, right + smallWidth + 16, smallTop, smallWidth, grid.smallCardHeight);
    }

    static double neededHeight(QWidget* card, double width) {
        const int w = static_cast<int>(width);
        return card->hasHeightForWidth() ? card->heightForWidth(w)
                                         : card->minimumSizeHint().height();
    }

    QWidget* ram_;
    QWidget* wide_;
    QWidget* login_;
    QWidget* background_;
};

}  // namespace

PerformanceReviewView::PerformanceReviewView(
    std::shared_ptr<PerformanceOptimizationViewModel> model, bool stripForced, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), stripForced_(stripForced) {
    setObjectName(QStringLiteral("performanceReview"));
    setAttribute(Qt::WA_TranslucentBackground);
    const auto call = [this](auto action) { return whileAlive(model_, action); };
    const auto open = [&call](Category category) {
        return call([category](PerformanceOptimizationViewModel& m) {
            shell::withAnimation(PerformanceMotion::openDetail(),
                                 [&m, category] { m.openDetail(category); });
        });
    };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* topBar = new QWidget(this);
    topBar->setFixedHeight(34);
    auto* top = new QHBoxLayout(topBar);
    top->setContentsMargins(46, 0, 0, 0);
    auto* restart = new PerformancePlainButton(
        "arrow.counterclockwise", qtText(L("performance.review.restart_scan", "Restart")), 14,
        white(0.75), 7, topBar);
    restart->setObjectName(QStringLiteral("restartButton"));
    connect(restart, &QAbstractButton::clicked, this,
            call([](auto& m) { m.setRestartConfirmationPresented(true); }));
    top->addWidget(restart);
    top->addStretch();
    column->addWidget(topBar);

    stripGap_ = new QWidget(this);
    stripGap_->setFixedHeight(8);
    column->addWidget(stripGap_);
    strip_ =
        new PerformanceHelperMonitorStrip(call([](auto& m) { m.refreshHelperSnapshot(); }),
                                          call([](auto& m) { m.runHelperDiagnostic(); }), this);
    strip_->setMaximumWidth(760);
    column->addWidget(strip_, 0, Qt::AlignHCenter);

    hero_ = new QWidget(this);
    heroColumn_ = new QVBoxLayout(hero_);
    heroColumn_->setSpacing(22);
    auto* headline = makeText(L("performance.review.hero.title",
                                "Use recommendations curated for you\nor run performance tasks "
                                "manually."),
                              28, FontWeight::bold, white(0.94), hero_);
    headline->setAlignment(Qt::AlignHCenter);
    heroColumn_->addWidget(headline, 0, Qt::AlignHCenter);
    auto* viewAll = new PerformanceStyledButton(
        PerformanceButtonStyle::secondary,
        qtText(L("performance.review.view_all_tasks", "View All")), hero_);
    viewAll->setObjectName(QStringLiteral("viewAllButton"));
    connect(viewAll, &QAbstractButton::clicked, this, open(Category::maintenance));
    heroColumn_->addWidget(viewAll, 0, Qt::AlignHCenter);
    column->addWidget(hero_);

    // RAM card.
    auto* ram = new PerformanceGlassCard;
    ram->setObjectName(QStringLiteral("ramCard"));
    {
        auto* c = cardColumn(ram, 24, 0);
        c->addWidget(
            makeText(L("performance.ram.title", "Free RAM"), 22, FontWeight::bold, white(1), ram));
        c->addSpacing(12);
        c->addWidget(new kit::ParagraphLabel(
            qtText(L("performance.ram.description",
                     "Free up more active space in your Mac's RAM. Release as much available "
                     "RAM as possible.")),
            kit::systemFont(16, FontWeight::medium), white(0.68), 4, ram));
        c->addStretch();
        c->addWidget(new RAMChip(ram));
        auto* row = new QHBoxLayout;
        row->addStretch();
        release_ = new PerformanceStyledButton(
            PerformanceButtonStyle::primary, qtText(L("performance.ram.release_button", "Release")),
            ram);
        release_->setObjectName(QStringLiteral("releaseButton"));
        connect(release_, &QAbstractButton::clicked, this,
                call([](auto& m) { m.runRAMRelease(); }));
        row->addWidget(release_);
        c->addLayout(row);
    }

    // Maintenance card.
    auto* wide = new PerformanceGlassCard;
    wide->setObjectName(QStringLiteral("maintenanceCard"));
    {
        auto* c = cardColumn(wide, 22, 10);
        auto* header = new QHBoxLayout;
        header->setSpacing(18);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(8);
        wideTitle_ =
            new kit::ParagraphLabel({}, kit::systemFont(22, FontWeight::bold), white(1), 0, wide);
        wideTitle_->setObjectName(QStringLiteral("maintenanceTitle"));
        wideSubtitle_ = new kit::ParagraphLabel({}, kit::systemFont(15, FontWeight::medium),
                                                white(0.68), 3, wide);
        texts->addWidget(wideTitle_);
        texts->addWidget(wideSubtitle_);
        texts->addStretch();
        header->addLayout(texts, 1);
        auto* icons = new QHBoxLayout;
        icons->setSpacing(10);
        for (auto*& icon : previews_) {
            icon = new PerformanceTaskIcon(PerformanceTaskKind::maintenance, {}, 44, wide);
            icons->addWidget(icon);
        }
        header->addLayout(icons);
        header->setAlignment(icons, Qt::AlignTop);
        c->addLayout(header, 1);
        c->addSpacing(4);
        auto* footer = new QHBoxLayout;
        footer->addStretch();
        chip_ = new CompletionChip(wide);
        footer->addWidget(chip_);
        view_ = new PerformanceStyledButton(PerformanceButtonStyle::secondary,
                                            qtText(L("performance.review.view", "View")), wide);
        connect(view_, &QAbstractButton::clicked, this, open(Category::maintenance));
        run_ = new PerformanceStyledButton(PerformanceButtonStyle::primary,
                                           qtText(L("performance.review.run_tasks", "Run Task")),
                                           wide);
        run_->setObjectName(QStringLiteral("runTasksButton"));
        connect(run_, &QAbstractButton::clicked, this,
                call([](auto& m) { m.runAllMaintenance(); }));
        footer->addWidget(view_);
        footer->addWidget(run_);
        c->addLayout(footer);
    }

    const auto smallCard = [&](bool login, Category category, kit::ParagraphLabel*& title,
                               SmallCardIcon*& icon) {
        auto* card = new PerformanceGlassCard;
        card->setObjectName(login ? QStringLiteral("loginItemsCard")
                                  : QStringLiteral("backgroundItemsCard"));
        auto* c = cardColumn(card, 24, 0);
        auto* header = new QHBoxLayout;
        title =
            new kit::ParagraphLabel({}, kit::systemFont(22, FontWeight::bold), white(1), 0, card);
        header->addWidget(title, 1, Qt::AlignTop);
        icon = new SmallCardIcon(login, card);
        header->addWidget(icon, 0, Qt::AlignTop);
        c->addLayout(header);
        c->addStretch();
        auto* footer = new QHBoxLayout;
        footer->addStretch();
        auto* button = new PerformanceStyledButton(
            PerformanceButtonStyle::secondary, qtText(L("performance.review.view", "View")), card);
        button->setObjectName(login ? QStringLiteral("loginItemsButton")
                                    : QStringLiteral("backgroundItemsButton"));
        connect(button, &QAbstractButton::clicked, this, open(category));
        footer->addWidget(button);
        c->addLayout(footer);
        return card;
    };
    SmallCardIcon* backgroundIcon = nullptr;
    auto* login = smallCard(true, Category::loginItems, loginTitle_, loginIcon_);
    auto* background =
        smallCard(false, Category::backgroundItems, backgroundTitle_, backgroundIcon);
    grid_ = new CardGrid(ram, wide, login, background, this);
    column->addWidget(grid_, 1);
    refresh();
}

PerformanceReviewView::~PerformanceReviewView() = default;

std::optional<bool> PerformanceReviewView::completionChipFailures() const {
    if (chip_->isHidden())
        return std::nullopt;
    return chip_->showsFailures();
}

void PerformanceReviewView::refresh() {
    const auto& model = *model_;
    const bool strip = showsHelperStrip(model.helperMonitorSnapshot().phase, stripForced_);
    if (strip)
        strip_->present(model.helperMonitorSnapshot(), model.isRunningHelperDiagnostic());
    strip_->setVisible(strip);
    stripGap_->setVisible(strip);
    heroColumn_->setContentsMargins(0, strip ? 8 : 10, 0, strip ? 16 : 30);

    release_->setEnabled(isRAMReleaseEnabled(model.report()));

    wideTitle_->setText(qtText(model.maintenanceCardTitle()));
    wideSubtitle_->setText(qtText(model.maintenanceCardSubtitle()));
    const auto previews = model.maintenancePreviewTasks();
    for (std::size_t i = 0; i < previews_.size(); ++i) {
        const bool shown = i < previews.size();
        if (shown) {
            const auto& task = previews[i];
            previews_[i]->setTask(task.kind(), task.iconPath().value_or(task.targetPath()));
        }
        previews_[i]->setVisible(shown);
    }
    const auto& summary = model.maintenanceCompletionSummary();
    if (summary)
        chip_->setSummary(*summary);
    chip_->setVisible(summary.has_value());
    view_->setVisible(!summary);
    run_->setVisible(!summary);
    run_->setEnabled(!model.recommendedMaintenanceTasks().empty());

    loginTitle_->setText(qtText(loginItemsCardTitle(model.report())));
    loginIcon_->setIconPath(model.representativeLoginItemIconPath().value_or(""));
    backgroundTitle_->setText(qtText(backgroundItemsCardTitle(
        static_cast<int>(model.visibleTasks(Category::backgroundItems).size()))));
}

}  // namespace brivane::performance::ui
