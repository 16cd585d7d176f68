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
class SmallCardIcon final : public QWidget {
  public:
    SmallCardIcon(bool login, std::string iconPath, QWidget* parent)
        : QWidget(parent), login_(login), iconPath_(std::move(iconPath)) {
        setFixedSize(60, 60);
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
    CompletionChip(const PerformanceMaintenanceCompletionSummary& summary, QWidget* parent)
        : QWidget(parent), failures_(summary.hasFailures()) {
        setObjectName(QStringLiteral("completionChip"));
        label_ = qtText(completionChipLabel(summary));
        const QFontMetrics metrics(kit::systemFont(14, FontWeight::bold));
        setFixedSize(10 + 22 + 8 + metrics.horizontalAdvance(label_) + 10 + 2, 34);
    }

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
    bool failures_;
    QString label_;
};

// The cards' area: the grid's sizes, placed at the top centre of the reader.
class CardGrid final : public QWidget {
  public:
    CardGrid(QWidget* ram, QWidget* wide, QWidget* login, QWidget* background, QWidget* parent)
        : QWidget(parent), ram_(ram), wide_(wide), login_(login), background_(background) {
        for (QWidget* card : {ram, wide, login, background}) {
            card->setParent(this);
            card->show();
        }
    }

  protected:
    void resizeEvent(QResizeEvent*) override {
        const QRectF reader(44, 0, std::max(0, width() - 88), std::max(0, height() - 28));
        const auto grid = reviewGrid(reader.width(), reader.height());
        const double left = reader.left() + (reader.width() - grid.rowWidth) / 2;
        const double top = reader.top();
        const auto place = [](QWidget* card, double x, double y, double w, double h) {
            card->setGeometry(QRectF(x, y, w, h).toRect());
        };
        place(ram_, left, top, grid.ramCardWidth, grid.cardHeight);
        const double right = left + grid.ramCardWidth + 16;
        place(wide_, right, top, grid.rightColumnWidth, grid.wideCardHeight);
        const double smallWidth = std::max(0.0, (grid.rightColumnWidth - 16) / 2);
        const double smallTop = top + grid.wideCardHeight + 16;
        place(login_, right, smallTop, smallWidth, grid.smallCardHeight);
        place(background_, right + smallWidth + 16, smallTop, smallWidth, grid.smallCardHeight);
    }

  private:
    QWidget* ram_;
    QWidget* wide_;
    QWidget* login_;
    QWidget* background_;
};

}  // namespace

PerformanceReviewView::PerformanceReviewView(
    std::shared_ptr<PerformanceOptimizationViewModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    setObjectName(QStringLiteral("performanceReview"));
    setAttribute(Qt::WA_TranslucentBackground);
    refresh();
}

void PerformanceReviewView::refresh() {
    // The screen is small and rebuilt whole from the view model on each change.
    // A clicked button may still be on the stack: it leaves the tree now and goes later.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->setParent(nullptr);
        child->deleteLater();
    }
    delete layout();
    auto& model = *model_;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(46, 0, 0, 0);
    auto* restart = new PerformancePlainButton(
        "arrow.counterclockwise", qtText(L("performance.review.restart_scan", "Restart")), 14,
        white(0.75), 7, this);
    restart->setObjectName(QStringLiteral("restartButton"));
    connect(restart, &QAbstractButton::clicked, this, [weak = std::weak_ptr(model_)] {
        if (auto m = weak.lock())
            m->setRestartConfirmationPresented(true);
    });
    top->addWidget(restart);
    top->addStretch();
    auto* topBar = new QWidget(this);
    topBar->setFixedHeight(34);
    topBar->setLayout(top);
    column->addWidget(topBar);

    const bool strip = showsHelperStrip(model.helperMonitorSnapshot().phase,
                                        PerformanceOptimizationViewModel::isHelperStripForced());
    strip_ = nullptr;
    if (strip) {
        const std::weak_ptr weak(model_);
        strip_ = new PerformanceHelperMonitorStrip(
            [weak] {
                if (auto m = weak.lock())
                    m->refreshHelperSnapshot();
            },
            [weak] {
                if (auto m = weak.lock())
                    m->runHelperDiagnostic();
            },
            this);
        strip_->show(model.helperMonitorSnapshot(), model.isRunningHelperDiagnostic());
        strip_->setMaximumWidth(760);
        column->addSpacing(8);
        column->addWidget(strip_, 0, Qt::AlignHCenter);
        strip_->setMinimumWidth(std::min(760, std::max(0, width() - 88)));
    }

    hero_ = new QWidget(this);
    auto* heroColumn = new QVBoxLayout(hero_);
    heroColumn->setContentsMargins(0, strip ? 8 : 10, 0, strip ? 16 : 30);
    heroColumn->setSpacing(22);
    auto* headline = makeText(L("performance.review.hero.title",
                                "Use recommendations curated for you\nor run performance tasks "
                                "manually."),
                              28, FontWeight::bold, white(0.94), hero_);
    headline->setAlignment(Qt::AlignHCenter);
    heroColumn->addWidget(headline, 0, Qt::AlignHCenter);
    auto* viewAll = new PerformanceStyledButton(
        PerformanceButtonStyle::secondary,
        qtText(L("performance.review.view_all_tasks", "View All")), hero_);
    viewAll->setObjectName(QStringLiteral("viewAllButton"));
    const auto open = [weak = std::weak_ptr(model_)](Category category) {
        return [weak, category] {
            if (auto m = weak.lock())
                m->openDetail(category);
        };
    };
    connect(viewAll, &QAbstractButton::clicked, this, open(Category::maintenance));
    heroColumn->addWidget(viewAll, 0, Qt::AlignHCenter);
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
        auto* release = new PerformanceStyledButton(
            PerformanceButtonStyle::primary, qtText(L("performance.ram.release_button", "Release")),
            ram);
        release->setObjectName(QStringLiteral("releaseButton"));
        release->setEnabled(isRAMReleaseEnabled(model.report()));
        connect(release, &QAbstractButton::clicked, this, [weak = std::weak_ptr(model_)] {
            if (auto m = weak.lock())
                m->runRAMRelease();
        });
        row->addWidget(release);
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
        texts->addWidget(new kit::ParagraphLabel(qtText(model.maintenanceCardTitle()),
                                                 kit::systemFont(22, FontWeight::bold), white(1), 0,
                                                 wide));
        texts->addWidget(new kit::ParagraphLabel(qtText(model.maintenanceCardSubtitle()),
                                                 kit::systemFont(15, FontWeight::medium),
                                                 white(0.68), 3, wide));
        header->addLayout(texts, 1);
        const auto previews = model.maintenancePreviewTasks();
        if (!previews.empty()) {
            auto* icons = new QHBoxLayout;
            icons->setSpacing(10);
            for (std::size_t i = 0; i < previews.size() && i < 3; ++i) {
                const auto& task = previews[i];
                icons->addWidget(new PerformanceTaskIcon(
                    task.kind(), task.iconPath().value_or(task.targetPath()), 44, wide));
            }
            header->addLayout(icons);
            header->setAlignment(icons, Qt::AlignTop);
        }
        c->addLayout(header);
        c->addStretch();
        auto* footer = new QHBoxLayout;
        footer->addStretch();
        if (const auto& summary = model.maintenanceCompletionSummary()) {
            footer->addWidget(new CompletionChip(*summary, wide));
        } else {
            auto* view =
                new PerformanceStyledButton(PerformanceButtonStyle::secondary,
                                            qtText(L("performance.review.view", "View")), wide);
            connect(view, &QAbstractButton::clicked, this, open(Category::maintenance));
            auto* run = new PerformanceStyledButton(
                PerformanceButtonStyle::primary,
                qtText(L("performance.review.run_tasks", "Run Task")), wide);
            run->setObjectName(QStringLiteral("runTasksButton"));
            run->setEnabled(!model.recommendedMaintenanceTasks().empty());
            connect(run, &QAbstractButton::clicked, this, [weak = std::weak_ptr(model_)] {
                if (auto m = weak.lock())
                    m->runAllMaintenance();
            });
            footer->addWidget(view);
            footer->addWidget(run);
        }
        c->addLayout(footer);
    }

    const auto smallCard = [&](const std::string& title, bool login, Category category) {
        auto* card = new PerformanceGlassCard;
        auto* c = cardColumn(card, 24, 0);
        auto* header = new QHBoxLayout;
        auto* label = new kit::ParagraphLabel(qtText(title), kit::systemFont(22, FontWeight::bold),
                                              white(1), 0, card);
        header->addWidget(label, 1, Qt::AlignTop);
        header->addWidget(
            new SmallCardIcon(
                login, login ? model.representativeLoginItemIconPath().value_or("") : std::string(),
                card),
            0, Qt::AlignTop);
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
        card->setObjectName(login ? QStringLiteral("loginItemsCard")
                                  : QStringLiteral("backgroundItemsCard"));
        return card;
    };
    auto* login = smallCard(loginItemsCardTitle(model.report()), true, Category::loginItems);
    auto* background = smallCard(backgroundItemsCardTitle(static_cast<int>(
                                     model.visibleTasks(Category::backgroundItems).size())),
                                 false, Category::backgroundItems);
    grid_ = new CardGrid(ram, wide, login, background, this);
    column->addWidget(grid_, 1);
    // Made while the screen may already show: each part shows with it.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        child->setVisible(child != strip_ || strip);
}

}  // namespace brivane::performance::ui
