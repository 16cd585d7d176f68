#include "performance/ui/performance_execution_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "app/kit/animated_value.h"
#include "app/kit/frame_clock.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/painting.h"
#include "app/kit/paragraph_label.h"
#include "app/kit/popover.h"
#include "app/kit/spinner.h"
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
using Phase = PerformanceExecutionPresentation::Phase;
using RowState = PerformanceExecutionRowProgress::State;

// The illustration in its 320-point area: breathing while the run goes on, larger and
// to the left once it is done; the change between the two poses springs.
class PerformanceExecutionHero final : public QWidget {
  public:
    explicit PerformanceExecutionHero(QWidget* parent)
        : QWidget(parent), completion_(new kit::AnimatedValue(this, 0)) {
        setObjectName(QStringLiteral("performanceExecutionHero"));
        setFixedSize(320, 320);
        setAttribute(Qt::WA_TranslucentBackground);
        tick_ = kit::FrameClock::shared().subscribe(this, [this](double now) {
            now_ = now;
            update();
        });
        connect(completion_, &kit::AnimatedValue::changed, this, qOverload<>(&QWidget::update));
    }
    ~PerformanceExecutionHero() override { kit::FrameClock::shared().unsubscribe(tick_); }

    void setCompleted(bool completed, bool animated) {
        const double target = completed ? 1 : 0;
        if (completion_->target() == target)
            return;
        if (animated)
            completion_->animateTo(target, PerformanceMotion::heroPhase());
        else
            completion_->setValue(target);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const double t = now_ > 0 ? now_ : kit::FrameClock::shared().now();
        const auto pose = PerformanceMotion::executionHeroPose(t, completion_->value());
        const double scale = pose.scale;
        const QPointF offset(pose.offsetX, pose.offsetY);
        const QPixmap picture =
            shell::ui::illustration("Settings_MaintenanceWindow", QSize(300, 300));
        const QSizeF fitted = QSizeF(picture.size()).scaled(QSizeF(300, 300), Qt::KeepAspectRatio);
        painter.translate(QPointF(width() / 2.0, height() / 2.0) + offset);
        painter.scale(scale, scale);
        painter.drawPixmap(
            QRectF(-fitted.width() / 2, -fitted.height() / 2, fitted.width(), fitted.height()),
            picture, QRectF(picture.rect()));
    }

  private:
    kit::AnimatedValue* completion_;
    std::uint64_t tick_ = 0;
    double now_ = 0;
};

// The task's icon at 56 in a 70 × 78 frame; the maintenance icon without a task.
class PerformanceExecutionBadge final : public QWidget {
  public:
    explicit PerformanceExecutionBadge(QWidget* parent) : QWidget(parent) {
        setFixedSize(70, 78);
        icon_ = new PerformanceTaskIcon(PerformanceTaskKind::maintenance, {}, 56, this);
        icon_->move(7, 11);
    }
    void setTask(const std::optional<PerformanceTask>& task) {
        if (task)
            icon_->setTask(task->kind(), task->iconPath().value_or(task->targetPath()));
        else
            icon_->setTask(PerformanceTaskKind::maintenance, {});
    }

  private:
    PerformanceTaskIcon* icon_;
};

// Task rows.

class PerformanceExecutionTaskRow::Indicator final : public QWidget {
  public:
    explicit Indicator(QWidget* parent) : QWidget(parent) {
        spinner_ = new kit::Spinner(this);
        spinner_->setFixedSize(18, 18);
        spinner_->hide();
        setAttribute(Qt::WA_TranslucentBackground);
        set(executionRowIndicator(RowState::pending));
    }
    void set(const PerformanceRowIndicator& look) {
        if (look == look_ && !size().isEmpty())
            return;
        look_ = look;
        using Shape = PerformanceRowIndicator::Shape;
        spinner_->setVisible(look.shape == Shape::spinner);
        QSize size(18, 18);
        if (look.shape == Shape::label) {
            const QFontMetrics metrics(labelFont());
            size = {
                metrics.horizontalAdvance(qtText(look.text)) + (look.symbol.empty() ? 0 : 6 + 18),
                std::max(18, metrics.height())};
        }
        setFixedSize(size);
        spinner_->move(0, (height() - 18) / 2);
        update();
    }
    const PerformanceRowIndicator& look() const { return look_; }

  protected:
    void paintEvent(QPaintEvent*) override {
        using Shape = PerformanceRowIndicator::Shape;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color =
            look_.colorHex.empty() ? white(look_.opacity) : hexColor(look_.colorHex, look_.opacity);
        switch (look_.shape) {
            case Shape::ring:
                painter.setPen(QPen(color, 1.4));
                painter.drawEllipse(QRectF(0.7, 0.7, 16.6, 16.6));
                break;
            case Shape::spinner:
                break;
            case Shape::symbol:
                kit::paintSymbol(painter, look_.symbol, QRectF(0, 0, 18, 18), 15, color);
                break;
            case Shape::label: {
                painter.setFont(labelFont());
                painter.setPen(color);
                const QString text = qtText(look_.text);
                const int textWidth = QFontMetrics(labelFont()).horizontalAdvance(text);
                painter.drawText(QRectF(0, 0, textWidth, height()), Qt::AlignVCenter, text);
                if (!look_.symbol.empty()) {
                    kit::paintSymbol(painter, look_.symbol,
                                     QRectF(textWidth + 6, (height() - 18) / 2.0, 18, 18), 14,
                                     color);
                }
                break;
            }
        }
    }

  private:
    QFont labelFont() const {
        // "Failed" and its kin are bold 13; "Cancelled" is a quieter 12.
        return look_.symbol.empty() ? kit::systemFont(12, FontWeight::semibold)
                                    : kit::systemFont(13, FontWeight::bold);
    }

    kit::Spinner* spinner_;
    PerformanceRowIndicator look_{PerformanceRowIndicator::Shape::label, "-", {}, {}, 0};
};

PerformanceExecutionTaskRow::PerformanceExecutionTaskRow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("executionTaskRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    icon_ = new PerformanceTaskIcon(PerformanceTaskKind::maintenance, {}, 44, this);
    row->addWidget(icon_);
    title_ = makeText("", 17, FontWeight::semibold, white(0.94), this);
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(title_, 1);
    row->addSpacing(12);
    indicator_ = new Indicator(this);
    row->addWidget(indicator_);
}

void PerformanceExecutionTaskRow::setProgress(const PerformanceExecutionRowProgress& progress) {
    icon_->setTask(progress.kind, {});
    fullTitle_ = qtText(progress.title);
    elide();
    indicator_->set(executionRowIndicator(progress.state));
    const auto tip = executionRowToolTip(progress);
    setToolTip(tip ? kit::plainToolTip(qtText(*tip)) : QString());
}

QString PerformanceExecutionTaskRow::title() const {
    return fullTitle_;
}

QString PerformanceExecutionTaskRow::stateText() const {
    return qtText(indicator_->look().text);
}

void PerformanceExecutionTaskRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    elide();
}

void PerformanceExecutionTaskRow::elide() {
    const QFontMetrics metrics(title_->font());
    title_->setText(metrics.elidedText(fullTitle_, Qt::ElideRight, std::max(0, title_->width())));
}

PerformanceExecutionTaskListPanel::PerformanceExecutionTaskListPanel(QWidget* parent)
    : QWidget(parent), column_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("executionTaskList"));
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(14);
}

void PerformanceExecutionTaskListPanel::setProgresses(
    const std::vector<PerformanceExecutionRowProgress>& progresses) {
    while (rows_.size() > progresses.size()) {
        delete rows_.back();
        rows_.pop_back();
    }
    while (rows_.size() < progresses.size()) {
        auto* row = new PerformanceExecutionTaskRow(this);
        column_->addWidget(row);
        row->show();
        rows_.push_back(row);
    }
    for (std::size_t i = 0; i < progresses.size(); ++i)
        rows_[i]->setProgress(progresses[i]);
}

namespace {

// The recap: every row, the reason of a failed one below it, and the full log's button.
class TaskRecap final : public QWidget {
  public:
    TaskRecap(const std::vector<PerformanceExecutionRowProgress>& progresses,
              std::function<void()> openLog) {
        setObjectName(QStringLiteral("taskRecap"));
        setFixedWidth(420);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(20, 20, 20, 20);
        column->setSpacing(14);
        column->addWidget(makeText(L("performance.execution.recap.title", "Task Recap"), 14,
                                   FontWeight::bold, white(0.55), this));
        auto* entries = new QVBoxLayout;
        entries->setSpacing(10);
        for (const auto& progress : progresses) {
            auto* entry = new QVBoxLayout;
            entry->setSpacing(4);
            auto* row = new PerformanceExecutionTaskRow(this);
            row->setProgress(progress);
            entry->addWidget(row);
            if (progress.state == RowState::failed && progress.reason) {
                auto* reason = new kit::ParagraphLabel(
                    qtText(*progress.reason),
                    kit::systemFont(11, FontWeight::regular, FontDesign::monospaced), white(0.52),
                    0, this);
                reason->setObjectName(QStringLiteral("recapReason"));
                reason->setMaximumHeight(3 * QFontMetrics(reason->font()).lineSpacing() + 2);
                auto* inset = new QHBoxLayout;
                inset->addSpacing(50);
                inset->addWidget(reason, 1);
                entry->addLayout(inset);
            }
            entries->addLayout(entry);
        }
        column->addLayout(entries);
        auto* divider = new QWidget(this);
        divider->setFixedHeight(1);
        divider->setAutoFillBackground(true);
        QPalette palette = divider->palette();
        palette.setColor(QPalette::Window, white(0.12));
        divider->setPalette(palette);
        column->addWidget(divider);
        auto* open = new PerformancePlainButton(
            "doc.text",
            qtText(L("performance.execution.recap.open_full_log", "Open Full Log File")), 12,
            white(0.72), 6, this);
        open->setObjectName(QStringLiteral("openFullLogButton"));
        connect(open, &QAbstractButton::clicked, this, std::move(openLog));
        column->addWidget(open, 0, Qt::AlignLeft);
    }
};

// The block is 460 wide, but no wider than the single task's column leaves beside the badge.
constexpr int kArtifactWidth = std::min(460, 480 - 70 - 16);

QLabel* monospacedCaption(QWidget* parent) {
    return makeText("", 12, FontWeight::medium, white(0.48), parent, FontDesign::monospaced);
}

}  // namespace

// The screen.

PerformanceExecutionProgressView::PerformanceExecutionProgressView(
    std::shared_ptr<PerformanceOptimizationViewModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    setObjectName(QStringLiteral("performanceExecution"));
    setAttribute(Qt::WA_TranslucentBackground);
    const auto call = [this](auto action) { return whileAlive(model_, action); };

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addStretch(1);
    page->addSpacing(24);

    auto* card = new PerformanceGlassCard(this);
    card_ = card;
    card->setObjectName(QStringLiteral("executionHeroCard"));
    auto* cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(48, 36, 48, 36);
    cardRow->setSpacing(48);
    cardRow->addSpacing(0);
    hero_ = new PerformanceExecutionHero(card);
    cardRow->addWidget(hero_, 0, Qt::AlignVCenter);
    textColumn_ = new QWidget(card);
    auto* text = new QVBoxLayout(textColumn_);
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(22);
    title_ = makeText("", 38, FontWeight::bold, Qt::white, textColumn_);
    title_->setObjectName(QStringLiteral("executionTitle"));
    title_->setWordWrap(true);
    text->addWidget(title_);

    taskList_ = new PerformanceExecutionTaskListPanel(textColumn_);
    text->addWidget(taskList_);

    multiDone_ = new QWidget(textColumn_);
    {
        auto* row = new QHBoxLayout(multiDone_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(16);
        multiBadge_ = new PerformanceExecutionBadge(multiDone_);
        row->addWidget(multiBadge_);
        auto* column = new QVBoxLayout;
        column->setSpacing(4);
        multiCount_ = makeText("", 22, FontWeight::bold, Qt::white, multiDone_);
        multiStatus_ = makeText("", 14, FontWeight::medium, white(0.62), multiDone_);
        multiStatus_->setObjectName(QStringLiteral("multiTaskStatus"));
        multiElapsed_ = monospacedCaption(multiDone_);
        column->addWidget(multiCount_);
        column->addWidget(multiStatus_);
        column->addSpacing(2);
        column->addWidget(multiElapsed_);
        row->addLayout(column, 1);
    }
    text->addWidget(multiDone_);
    // The outcome row comes in from the leading edge, fading in, as the phase springs.
    multiArrival_ = new PerformanceEdgeEffect(Qt::LeftEdge, multiDone_);
    multiDone_->setGraphicsEffect(multiArrival_);
    multiArrivalValue_ = new kit::AnimatedValue(this, 1);
    connect(multiArrivalValue_, &kit::AnimatedValue::changed, this,
            [this] { multiArrival_->setProgress(multiArrivalValue_->value()); });

    single_ = new QWidget(textColumn_);
    {
        auto* row = new QHBoxLayout(single_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(16);
        singleBadge_ = new PerformanceExecutionBadge(single_);
        row->addWidget(singleBadge_, 0, Qt::AlignTop);
        auto* column = new QVBoxLayout;
        column->setSpacing(7);
        headline_ = new kit::ParagraphLabel({}, kit::systemFont(22, FontWeight::bold), white(0.95),
                                            0, single_);
        headline_->setObjectName(QStringLiteral("singleTaskHeadline"));
        column->addWidget(headline_);
        runningRow_ = new QWidget(single_);
        auto* running = new QHBoxLayout(runningRow_);
        running->setContentsMargins(0, 0, 0, 0);
        running->setSpacing(10);
        auto* spinner = new kit::Spinner(runningRow_);
        spinner->setFixedSize(16, 16);
        running->addWidget(spinner);
        runningCaption_ = makeText("", 14, FontWeight::semibold, white(0.62), runningRow_);
        runningCaption_->setObjectName(QStringLiteral("runningCaption"));
        runningCaption_->setWordWrap(true);
        running->addWidget(runningCaption_, 1);
        column->addWidget(runningRow_);
        ramBar_ = new PerformanceRAMProgressBar(single_);
        ramBar_->setFixedSize(360, 8);
        column->addSpacing(6);
        column->addWidget(ramBar_);
        explainer_ = new kit::ParagraphLabel({}, kit::systemFont(14, FontWeight::regular),
                                             white(0.7), 0, single_);
        explainer_->setObjectName(QStringLiteral("singleTaskExplainer"));
        column->addWidget(explainer_);
        artifacts_ = new QWidget(single_);
        artifacts_->setObjectName(QStringLiteral("artifactBlock"));
        artifacts_->setFixedWidth(kArtifactWidth);
        artifactLines_ = new QVBoxLayout(artifacts_);
        artifactLines_->setContentsMargins(0, 10, 0, 0);
        artifactLines_->setSpacing(3);
        artifactLines_->addWidget(
            makeText(L("performance.execution.completed.executed_label", "Executed"), 11,
                     FontWeight::bold, white(0.55), artifacts_));
        column->addWidget(artifacts_);
        singleElapsed_ = monospacedCaption(single_);
        singleElapsed_->setObjectName(QStringLiteral("elapsedCaption"));
        column->addSpacing(6);
        column->addWidget(singleElapsed_);
        row->addLayout(column, 1);
    }
    text->addWidget(single_);
    text->addStretch();
    cardRow->addWidget(textColumn_, 0, Qt::AlignVCenter);
    cardRow->addStretch();

    auto* cardLine = new QHBoxLayout;
    cardLine->setContentsMargins(48, 0, 48, 0);
    cardLine->addWidget(card);
    page->addLayout(cardLine);
    page->addStretch(1);
    page->addSpacing(24);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(92, 0, 92, 54);
    viewLog_ = new PerformancePlainButton({}, qtText(L("common.view_log", "View Log")), 16,
                                          white(0.86), 0, this);
    viewLog_->setObjectName(QStringLiteral("viewLogButton"));
    viewLog_->setFont(kit::systemFont(16, FontWeight::bold));
    connect(viewLog_, &QAbstractButton::clicked, this,
            call([](auto& m) { m.openPerformanceLog(); }));
    bar->addWidget(viewLog_);
    recapButton_ = new PerformancePlainButton("list.bullet.rectangle",
                                              qtText(L("common.view_log", "View Log")), 16,
                                              white(0.86), 6, this);
    recapButton_->setObjectName(QStringLiteral("recapButton"));
    recapButton_->setFont(kit::systemFont(16, FontWeight::bold));
    connect(recapButton_, &QAbstractButton::clicked, this,
            [this] { setShowingTaskRecap(!isShowingTaskRecap()); });
    bar->addWidget(recapButton_);
    bar->addStretch();
    stop_ = new PerformanceStyledButton(PerformanceButtonStyle::executionStop,
                                        qtText(L("performance.execution.stop", "Stop")), this);
    stop_->setObjectName(QStringLiteral("stopButton"));
    connect(stop_, &QAbstractButton::clicked, this, call([](auto& m) { m.stopExecution(); }));
    manageMore_ = new PerformanceStyledButton(
        PerformanceButtonStyle::executionSecondary,
        qtText(L("performance.execution.manage_more_items", "Manage More Items")), this);
    manageMore_->setObjectName(QStringLiteral("manageMoreItemsButton"));
    connect(manageMore_, &QAbstractButton::clicked, this, call([](auto& m) {
                shell::withAnimation(PerformanceMotion::openDetail(),
                                     [&m] { m.manageMoreItems(); });
            }));
    done_ = new PerformanceStyledButton(PerformanceButtonStyle::executionDone,
                                        qtText(L("common.done", "Done")), this);
    done_->setObjectName(QStringLiteral("doneButton"));
    connect(done_, &QAbstractButton::clicked, this, call([](auto& m) { m.exitExecution(); }));
    bar->addWidget(stop_);
    bar->addWidget(manageMore_);
    bar->addSpacing(12);
    bar->addWidget(done_);
    page->addLayout(bar);
    refresh();
}

PerformanceExecutionProgressView::~PerformanceExecutionProgressView() = default;

bool PerformanceExecutionProgressView::isShowingTaskRecap() const {
    return recap_ != nullptr && recap_->isVisible();
}

kit::Popover* PerformanceExecutionProgressView::recap() const {
    return static_cast<kit::Popover*>(recap_.data());
}

QWidget* PerformanceExecutionProgressView::hero() const {
    return hero_;
}

void PerformanceExecutionProgressView::refresh() {
    const auto& shown = model_->executionPresentation();
    if (!shown) {
        setShowingTaskRecap(false);
        return;
    }
    const auto& p = *shown;
    const bool newRun = shownRun_ != p.id;
    if (newRun)
        setShowingTaskRecap(false);
    shownRun_ = p.id;
    const bool completed = p.phase == Phase::completed;
    const bool multi = p.tasks.size() >= 2;
    hero_->setCompleted(completed, !newRun && isVisible());
    textColumn_->setFixedWidth(multi ? 540 : 480);
    title_->setText(qtText(heroTitle(p)));

    taskList_->setVisible(multi && !completed);
    if (multi && !completed)
        taskList_->setProgresses(p.taskProgresses);

    const bool arrives = multi && completed && multiDone_->isHidden();
    multiDone_->setVisible(multi && completed);
    if (arrives && !newRun && isVisible()) {
        multiArrivalValue_->setValue(0);
        multiArrivalValue_->animateTo(1, PerformanceMotion::heroPhase());
    } else if (arrives) {
        multiArrivalValue_->setValue(1);
    }
    std::optional<PerformanceTask> first;
    if (!p.tasks.empty())
        first.emplace(p.tasks.front());
    const auto elapsed = elapsedCaption(p);
    if (multi && completed) {
        multiBadge_->setTask(first);
        multiCount_->setText(qtText(platform::Lpf("performance.execution.multi_task.count",
                                                  static_cast<std::int64_t>(p.tasks.size()),
                                                  "%lld performance task", "%lld performance tasks",
                                                  static_cast<long long>(p.tasks.size()))));
        multiStatus_->setText(qtText(multiTaskStatus(p)));
        multiElapsed_->setText(qtText(elapsed.value_or("")));
        multiElapsed_->setVisible(elapsed.has_value());
    }

    single_->setVisible(!multi);
    if (!multi) {
        singleBadge_->setTask(first);
        headline_->setText(qtText(singleTaskHeadline(p)));
        runningRow_->setVisible(!completed);
        runningCaption_->setText(qtText(runningCaption(p)));
        const auto fraction = ramProgressFraction(p);
        ramBar_->setVisible(!completed && fraction.has_value());
        if (fraction)
            ramBar_->setValue(*fraction);
        const auto explainer = completed ? singleTaskExplainer(p) : std::nullopt;
        explainer_->setVisible(explainer.has_value());
        explainer_->setText(qtText(explainer.value_or("")));
        const auto lines = completed ? artifactLines(p) : std::vector<std::string>{};
        artifacts_->setVisible(!lines.empty());
        // The label stays first; line labels are reused and the spare ones hidden.
        while (artifactLines_->count() - 1 < static_cast<int>(lines.size())) {
            auto* line = makeText("", 11, FontWeight::regular, white(0.65), artifacts_,
                                  FontDesign::monospaced);
            line->setObjectName(QStringLiteral("artifactLine"));
            artifactLines_->addWidget(line);
        }
        for (int i = 1; i < artifactLines_->count(); ++i) {
            auto* line = static_cast<QLabel*>(artifactLines_->itemAt(i)->widget());
            const bool used = i - 1 < static_cast<int>(lines.size());
            if (used) {
                const QString full = qtText(lines[static_cast<std::size_t>(i - 1)]);
                line->setText(kit::elidedMiddle(full, line->font(), kArtifactWidth));
                line->setToolTip(kit::plainToolTip(full));
            }
            line->setVisible(used);
        }
        singleElapsed_->setVisible(completed && elapsed.has_value());
        singleElapsed_->setText(qtText(elapsed.value_or("")));
    }

    stop_->setVisible(!completed);
    manageMore_->setVisible(completed);
    done_->setVisible(completed);
    viewLog_->setVisible(completed && !multi);
    recapButton_->setVisible(completed && multi);
    const bool anyFailed = p.count(RowState::failed) > 0;
    recapButton_->setSymbol(anyFailed ? "exclamationmark.triangle.fill" : "list.bullet.rectangle");
    recapButton_->setSymbolColor(anyFailed ? hexColor("FFD36A") : white(0.78));
    if (!completed || !multi)
        setShowingTaskRecap(false);
    // At most 460 tall, unless the rows of a long run need more: they are never squeezed.
    textColumn_->layout()->activate();
    card_->setMaximumHeight(std::max(460, textColumn_->sizeHint().height() + 2 * 36));
}

void PerformanceExecutionProgressView::setShowingTaskRecap(bool showing) {
    if (!showing) {
        if (recap_ != nullptr)
            recap_->close();
        return;
    }
    if (isShowingTaskRecap())
        return;
    showRecap();
}

void PerformanceExecutionProgressView::showRecap() {
    const auto& shown = model_->executionPresentation();
    if (!shown)
        return;
    if (recap_ != nullptr)
        recap_->deleteLater();
    auto* content = new TaskRecap(shown->taskProgresses,
                                  whileAlive(model_, [](auto& m) { m.openPerformanceLog(); }));
    QLinearGradient fill(0, 0, 1, 1);
    fill.setCoordinateMode(QGradient::ObjectMode);
    fill.setColorAt(0, hexColor("5A1F02", 0.96));
    fill.setColorAt(1, hexColor("3A0F00", 0.96));
    auto* popover =
        new kit::Popover(recapButton_, content, kit::PopoverEdge::bottom, QBrush(fill), this);
    recap_ = popover;
    popover->open();
}

}  // namespace brivane::performance::ui
