/*
 * Lays out the uninstall screen once, a glass card with a picture beside a text column and a
 * button bar below, and from then on only updates it. Every view model change runs sync(), which
 * copies the run's state into the title and buttons and has rebuildSection() remake the lines
 * under the title. Movement comes separately from frame(), which the shared clock calls while the
 * picture breathes or settles. Both paths meet in running_ and heroScale_, which decide through
 * followFrameClock() whether the clock is still needed. Clicks change nothing here but the stop
 * button's enabled state; they call the view model.
 */
#include "applications/ui/uninstall_progress_view.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "app/kit/animated_value.h"
#include "app/kit/disk_text.h"
#include "app/kit/frame_clock.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/painting.h"
#include "app/kit/shadow_caster.h"
#include "app/kit/spinner.h"
#include "app/shell/ui/shell_widgets.h"
#include "applications/ui/applications_chrome.h"
#include "applications/ui/applications_hero.h"
#include "applications/viewmodel/applications_screen_values.h"
#include "applications/viewmodel/applications_view_model.h"
#include "platform/text/localization.h"
#include "scan/byte_count_format.h"

namespace brivane::apps_ui {

using kit::qtText;
using kit::white;
using platform::L;

namespace {

constexpr int kHeroBox = 320;
// Smaller than the box by 20, so the picture rests 10 pixels in from each edge and has room to
// grow and drift while it breathes.
constexpr int kHeroSize = 300;
constexpr int kColumnWidth = 480;

// The card around a run: material under a diagonal blue-tinted glass, a hairline and a
// shadow.
class ApplicationsExecutionGlassCard : public QWidget {
  public:
    // Painted over the glass, under the content.
    std::function<void(QPainter&)> underlay;

    explicit ApplicationsExecutionGlassCard(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TranslucentBackground);
        new kit::ShadowCaster(
            this, [](const QRectF& r) { return kit::continuousRoundedRect(r, 18); },
            QColor(0, 0, 0, 56), 18, QPointF(0, 10));
    }

  protected:
    // Order matters here: the clip is set after the fills, so both the outline and the underlay
    // are cut to the rounded shape. The underlay can therefore draw a large blurred image without
    // spilling past the card's corners. Child widgets paint after their parent, which keeps the
    // picture and the text above it.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds = QRectF(rect());
        const QPainterPath shape = kit::continuousRoundedRect(bounds, 18);
        kit::paintMaterial(painter, shape, Material::ultraThin);
        painter.fillPath(shape, kit::diagonalGradient(bounds, {{0, white(0.18)},
                                                               {0.5, kit::hexColor("5BB6FF", 0.18)},
                                                               {1, white(0.08)}}));
        painter.setClipPath(shape);
        kit::strokeContinuousOutline(painter, bounds, 18, white(0.16));
        if (underlay)
            underlay(painter);
    }
};

}  // namespace

// The thin bar of a batch: a track and a fill that slides to its width.
class ProgressBar : public QWidget {
  public:
    explicit ProgressBar(QWidget* parent)
        : QWidget(parent), fill_(new kit::AnimatedValue(this, 0)) {
        setFixedHeight(6);
        setAttribute(Qt::WA_TranslucentBackground);
        connect(fill_, &kit::AnimatedValue::changed, this, qOverload<>(&QWidget::update));
    }
    // Takes a count, not a width, so a resize needs no new call. The divisor is at least 1, so a
    // total of 0 gives no division by zero. For example 3 of 4 stores 0.75, which a 400 pixel wide
    // bar paints as 300 pixels. Without animation the target is passed with no curve.
    void setProgress(int current, int total, bool animated) {
        current_ = current;
        total_ = total;
        // The fill keeps a fraction; the width is taken at paint time.
        const double fraction = static_cast<double>(current) / std::max(total, 1);
        fill_->animateTo(
            fraction, animated ? std::optional<Animation>(Animation::easeOut(0.22)) : std::nullopt);
    }
    // A fill of at least 2 pixels keeps the start of a batch visible: at fraction 0 the bar still
    // shows a sliver.
    double fillWidth() const { return std::max(2.0, fill_->value() * width()); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF track(0, 0, width(), 6);
        painter.fillPath(kit::continuousRoundedRect(track, 3), white(0.14));
        painter.fillPath(kit::continuousRoundedRect(QRectF(0, 0, fillWidth(), 6), 3),
                         kit::hexColor("5BB6FF"));
    }

  private:
    kit::AnimatedValue* fill_;
    int current_ = 0;
    int total_ = 0;
};

// Builds the widgets first, then the animated values, and only then connects to the view model,
// because sync() and frame() touch nearly all of them. Widgets that come and go with the run's
// progress are left to rebuildSection().
ApplicationsUninstallProgressView::ApplicationsUninstallProgressView(
    ApplicationsViewModel& viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addSpacing(24);
    layout->addStretch(1);

    auto* card = new ApplicationsExecutionGlassCard(this);
    card_ = card;
    card_->setMaximumHeight(460);
    auto* cardRow = new QHBoxLayout;
    cardRow->setContentsMargins(48, 0, 48, 0);
    cardRow->addWidget(card_);
    layout->addLayout(cardRow);
    auto* inside = new QHBoxLayout(card_);
    inside->setContentsMargins(48, 36, 48, 36);
    inside->setSpacing(48);
    inside->addStretch(1);
    // The picture lies on the card over its place, so its shadow falls on the glass.
    heroBox_ = new QWidget(card_);
    heroBox_->setFixedSize(kHeroBox, kHeroBox);
    inside->addWidget(heroBox_);
    // The layout places the empty box, not the picture. Watching the box lets eventFilter() move
    // the picture after it.
    heroBox_->installEventFilter(this);
    hero_ = new HeroPicture(QSize(kHeroSize, kHeroSize), card_);
    // The card paints the shadow from the picture's current geometry, 18 pixels lower, so it
    // follows the drift. Image sizes are in device pixels and painting is in logical ones, hence
    // the division: an 800 pixel image at ratio 2 covers 400 logical pixels, and 800 / (2 * 2) =
    // 200 is half of that.
    card->underlay = [this](QPainter& painter) {
        const QPointF centre = QRectF(hero_->geometry()).center() + QPointF(0, 18);
        const double ratio = shadow_.devicePixelRatioF();
        painter.drawImage(centre - QPointF(shadow_.width(), shadow_.height()) / (2 * ratio),
                          shadow_);
    };
    auto* columnHost = new QWidget(card_);
    columnHost->setFixedWidth(kColumnWidth);
    column_ = new QVBoxLayout(columnHost);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(22);
    // This stretch, the title and the stretch after it take the column's places 0, 1 and 2.
    // rebuildSection() inserts at place 2 and relies on that order.
    column_->addStretch(1);
    title_ = shell::ui::makeLabel({}, 38, FontWeight::bold, Qt::white, columnHost);
    title_->setWordWrap(true);
    title_->setObjectName(QStringLiteral("applicationsUninstallTitle"));
    // Room for two wrapped lines and a little slack, so a long title cannot push the section down
    // without limit.
    title_->setMaximumHeight(QFontMetrics(title_->font()).lineSpacing() * 2 + 4);
    column_->addWidget(title_);
    column_->addStretch(1);
    // Outside the layout: it lies over the title's place while the two cross.
    titleOut_ = shell::ui::makeLabel({}, 38, FontWeight::bold, Qt::white, columnHost);
    titleOut_->setWordWrap(true);
    titleOut_->setAttribute(Qt::WA_TransparentForMouseEvents);
    titleOut_->hide();
    inside->addWidget(columnHost);
    inside->addStretch(1);

    layout->addStretch(1);
    layout->addSpacing(24);

    auto* bars = new QWidget(this);
    auto* barsLayout = new QVBoxLayout(bars);
    barsLayout->setContentsMargins(92, 0, 92, 54);
    runningBar_ = new QWidget(bars);
    auto* running = new QHBoxLayout(runningBar_);
    running->setContentsMargins(0, 0, 0, 0);
    running->addStretch(1);
    stop_ = new ExecutionButton(ExecutionButton::Kind::stop, {}, runningBar_);
    stop_->setObjectName(QStringLiteral("applicationsUninstallStop"));
    // The disabling lasts until the next sync(), which sets the button again from the view model's
    // cancel flag.
    connect(stop_, &QAbstractButton::clicked, this, [this] {
        stop_->setEnabled(false);  // at once: a second press cannot happen
        viewModel_.requestUninstallStop();
    });
    running->addWidget(stop_);
    barsLayout->addWidget(runningBar_);
    doneBar_ = new QWidget(bars);
    auto* done = new QHBoxLayout(doneBar_);
    done->setContentsMargins(0, 0, 0, 0);
    viewLog_ = new TextButton(qtText(L("common.view_log", "View Log")), 16, white(0.86), doneBar_);
    viewLog_->setObjectName(QStringLiteral("applicationsViewLog"));
    connect(viewLog_, &QAbstractButton::clicked, this, [this] { viewModel_.openUninstallLog(); });
    done->addWidget(viewLog_);
    done->addStretch(1);
    manageMore_ = new ExecutionButton(
        ExecutionButton::Kind::secondary,
        qtText(L("applications.uninstall.progress.manage_more", "Manage More Items")), doneBar_);
    manageMore_->setObjectName(QStringLiteral("applicationsManageMore"));
    // This button and Done both dismiss the result and differ only in the flag they pass.
    connect(manageMore_, &QAbstractButton::clicked, this,
            [this] { viewModel_.dismissUninstallResult(false); });
    done->addWidget(manageMore_);
    done_ = new ExecutionButton(ExecutionButton::Kind::done, qtText(L("common.done", "Done")),
                                doneBar_);
    done_->setObjectName(QStringLiteral("applicationsUninstallDone"));
    connect(done_, &QAbstractButton::clicked, this,
            [this] { viewModel_.dismissUninstallResult(true); });
    done->addWidget(done_);
    barsLayout->addWidget(doneBar_);
    layout->addWidget(bars);

    // The blend between two poses: 0 is full breathing, 1 is rest. frame() mixes with it and
    // sync() sends it to one end or the other.
    heroScale_ = new kit::AnimatedValue(this, 0);
    // The spring may settle after this view's frame of the same tick: draw the rest pose
    // then, and let the clock go.
    connect(heroScale_, &kit::AnimatedValue::changed, this, [this] {
        if (!heroScale_->isAnimating() && subscription_ != 0)
            frame(heroT_);
    });
    // Runs from 0 to 1 for each title change. The new title takes this value as its opacity and
    // the old one takes the remainder, so at 0.3 they stand at 0.3 and 0.7.
    titleFade_ = new kit::AnimatedValue(this, 1);
    connect(titleFade_, &kit::AnimatedValue::changed, this, [this] {
        const double fade = titleFade_->value();
        for (const auto& [label, alpha] :
             {std::pair{title_, fade}, std::pair{titleOut_, 1 - fade}}) {
            QPalette palette = label->palette();
            QColor colour = Qt::white;
            // The alpha must lie within 0 and 1 for QColor, so a value outside that range is cut
            // off here.
            colour.setAlphaF(std::clamp(alpha, 0.0, 1.0));
            palette.setColor(QPalette::WindowText, colour);
            label->setPalette(palette);
        }
        // The old title stays up until the fade is complete; hiding it sooner would cut the
        // crossing short.
        if (fade >= 1)
            titleOut_->hide();
    });
    // The shadow is rendered once and kept as an image, since the card repaints on each frame of
    // the breathing.
    shadow_ = heroShadow(QSize(kHeroSize, kHeroSize), kit::hexColor("5BB6FF", 0.44), 36);
    // Set before the first sync(), so that call sees no change of state: a screen opened in the
    // middle of a run, or after one, starts in its proper pose with no spring and no title fade.
    running_ = viewModel_.uninstallInProgress();
    heroScale_->setValue(running_ ? 0 : 1);
    changed_ = viewModel_.changed.connect([this] { sync(); });
    sync();
    // Places the picture for the first time. It uses the clock's own time, so later ticks continue
    // the same breathing phase.
    frame(kit::FrameClock::shared().now());
}

// The clock is shared and its callback captures this view, so the subscription must end with the
// view.
ApplicationsUninstallProgressView::~ApplicationsUninstallProgressView() {
    kit::FrameClock::shared().unsubscribe(subscription_);
}

// Can be called as often as needed: a subscription_ of 0 means none is held, so a repeated call
// neither subscribes twice nor drops one twice. frame() calls it last, which means the
// unsubscribing can happen inside the clock's own callback.
void ApplicationsUninstallProgressView::followFrameClock() {
    // The hero breathes while a run goes on and springs to rest after it; at rest nothing
    // moves, so the clock may stop.
    const bool moving = running_ || heroScale_->isAnimating();
    if (moving && subscription_ == 0) {
        subscription_ =
            kit::FrameClock::shared().subscribe(this, [this](double now) { frame(now); });
    } else if (!moving && subscription_ != 0) {
        kit::FrameClock::shared().unsubscribe(subscription_);
        subscription_ = 0;
    }
}

double ApplicationsUninstallProgressView::heroBlend() const {
    return heroScale_->value();
}

// The painted width in logical pixels, not a fraction; 0 means there is no bar, since an existing
// one reports at least 2.
double ApplicationsUninstallProgressView::barFill() const {
    return bar_ != nullptr ? bar_->fillWidth() : 0;
}

QAbstractButton* ApplicationsUninstallProgressView::stopButton() const {
    return stop_;
}
QAbstractButton* ApplicationsUninstallProgressView::doneButton() const {
    return done_;
}
QAbstractButton* ApplicationsUninstallProgressView::manageMoreButton() const {
    return manageMore_;
}
QAbstractButton* ApplicationsUninstallProgressView::viewLogButton() const {
    return viewLog_;
}

// Redraws with the last time, so a layout change moves the picture without advancing its
// breathing. frame() moves the picture and not the watched box, so this does not trigger itself.
// The event is passed on, not consumed.
bool ApplicationsUninstallProgressView::eventFilter(QObject* watched, QEvent* event) {
    // The picture follows its place when the layout moves it.
    if (watched == heroBox_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        frame(heroT_);
    return QWidget::eventFilter(watched, event);
}

void ApplicationsUninstallProgressView::keyPressEvent(QKeyEvent* event) {
    // Return is Done once the run has ended, wherever the focus is on the screen.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Goes through the button's click, so the key and the mouse share one path. During a run the
    // key falls through to the base class.
    if (enter && !viewModel_.uninstallInProgress()) {
        done_->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ApplicationsUninstallProgressView::resizeEvent(QResizeEvent*) {
    frame(heroT_);
}

// Mixes the breathing pose with the rest pose of scale 1 and offset 0. With a breathing scale of
// 1.04, an offset of 8 and a blend of 0.25, the scale is 1.04 * 0.75 + 0.25 = 1.03 and the offset
// 6, so the picture lies 10 + 6 pixels below the top of its box.
void ApplicationsUninstallProgressView::frame(double now) {
    heroT_ = now;
    // Breathing while running; the phase spring blends it out to rest.
    const double blend = heroScale_->value();
    // The breathing curve is asked for as if running even after the run; the blend, not this flag,
    // brings the picture to rest, so it leaves from wherever the breath was.
    const double scale = uninstallHeroScale(true, now) * (1 - blend) + blend;
    const double offset = uninstallHeroOffset(true, now) * (1 - blend);
    hero_->setScale(scale);
    // The picture and its box are both children of the card, so their positions share one
    // coordinate system.
    hero_->move(heroBox_->pos() +
                QPoint((kHeroBox - kHeroSize) / 2,
                       (kHeroBox - kHeroSize) / 2 + static_cast<int>(std::lround(offset))));
    // The shadow belongs to the card's painting, so moving the picture alone would leave it
    // behind.
    card_->update();
    followFrameClock();
}

// Safe to repeat: the animations start only when the running state flips, while texts and buttons
// are simply set again. running_ has to be updated before the calls at the end, because
// rebuildSection() and followFrameClock() both read it.
void ApplicationsUninstallProgressView::sync() {
    const bool running = viewModel_.uninstallInProgress();
    const QString title = qtText(heroTitle(running, viewModel_.uninstallResult()));
    if (running != running_) {
        running_ = running;
        heroScale_->animateTo(running ? 0 : 1, Animation::springWith(0.7, 0.72));
        // The old title fades out where it stood while the new one fades in.
        if (title != title_->text() && !title_->text().isEmpty()) {
            // Taken before the new text is set below, while the title still holds the old words
            // and its old place. Both labels have the same parent, so the geometry can be copied
            // as it is.
            titleOut_->setText(title_->text());
            titleOut_->setGeometry(title_->geometry());
            titleOut_->show();
        }
        // Starting again from 0 also covers a flip during a fade: the new title begins transparent
        // whatever the value was.
        titleFade_->setValue(0);
        titleFade_->animateTo(1, Animation::easeInOut(0.25));
    }
    title_->setText(title);
    runningBar_->setVisible(running);
    doneBar_->setVisible(!running);
    const bool cancelRequested = viewModel_.uninstallCancelRequested();
    stop_->setLabel(qtText(stopButtonText(cancelRequested)));
    stop_->setVisible(viewModel_.uninstallStopAvailable());
    // After a stop request the button can stay in sight, dimmed and with its other label, but
    // takes no second press.
    stop_->setEnabled(!cancelRequested);
    stop_->setOpacity(cancelRequested ? 0.6 : 1);
    rebuildSection();
    followFrameClock();
}

void ApplicationsUninstallProgressView::rebuildSection() {
    // The section is made again only when what it shows changed.
    std::string key = running_ ? "r" : "c";
    if (running_) {
        // The -1 keeps an unknown size distinct from a size of 0. Before any progress arrives the
        // key is just "r" and the section stays empty.
        if (const auto& p = viewModel_.uninstallProgress())
            key += std::to_string(p->current) + "/" + std::to_string(p->total) + p->currentName +
                   (p->currentURL ? p->currentURL->path() : "") +
                   std::to_string(p->currentBytes.value_or(-1));
    } else if (const auto& result = viewModel_.uninstallResult()) {
        // The log status is part of the key because it can change while the result stays the same.
        key += result->id.string() + viewModel_.uninstallLogStatus().value_or("");
    }
    if (key == sectionKey_ && section_ != nullptr) {
        return;
    }
    sectionKey_ = key;
    // The bar survives a new app of the same run, so its fill slides.
    const auto& progress = viewModel_.uninstallProgress();
    ProgressBar* keptBar = nullptr;
    if (running_ && bar_ != nullptr && progress && progress->total >= 2) {
        keptBar = bar_;
        // Taken out of the old section first, because deleting a widget deletes its children and
        // the bar would go with it.
        keptBar->setParent(nullptr);
    } else {
        // Deleting a child also removes it from its parent, so the section's own deletion below
        // does not reach it again. With no bar this does nothing.
        delete bar_;
    }
    // Cleared because the old bar is either gone or held in keptBar; the running branch below sets
    // it again if a bar is due.
    bar_ = nullptr;
    delete section_;
    section_ = new QWidget(title_->parentWidget());
    auto* layout = new QVBoxLayout(section_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (running_ && progress) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 4, 0, 0);
        row->setSpacing(14);
        if (progress->currentURL) {
            auto* icon = new AppIconBadge(44, section_);
            icon->setBundlePath(progress->currentURL->path());
            row->addWidget(icon);
        }
        auto* names = new QVBoxLayout;
        names->setSpacing(4);
        auto* name = shell::ui::makeLabel({}, 18, FontWeight::semibold, white(0.95), section_);
        // Shortened in the middle, so both the start and the end of a long name stay readable
        // within 280 pixels.
        name->setText(kit::elidedMiddle(kit::nameText(progress->currentName), name->font(), 280));
        name->setObjectName(QStringLiteral("applicationsUninstallCurrent"));
        names->addWidget(name);
        if (const auto counter = progressCounterText(progress->current, progress->total)) {
            auto* count = shell::ui::makeLabel(qtText(*counter), 13, FontWeight::medium,
                                               white(0.55), section_, FontDesign::monospaced);
            count->setObjectName(QStringLiteral("applicationsUninstallCounter"));
            names->addWidget(count);
        }
        row->addLayout(names);
        row->addStretch(1);
        // An unknown size and a size of 0 both leave the figure out.
        if (progress->currentBytes && *progress->currentBytes > 0)
            row->addWidget(shell::ui::makeLabel(qtText(formatByteCount(*progress->currentBytes)),
                                                16, FontWeight::semibold, white(0.7), section_,
                                                FontDesign::monospaced));
        auto* spinner = new kit::Spinner(section_);
        row->addWidget(spinner);
        layout->addLayout(row);
        // The same limit as in the test that kept the old bar. The two must agree, or a kept bar
        // would be left with no parent and no place. A run of one item gets no bar.
        if (progress->total >= 2) {
            layout->addSpacing(6 + 6);
            bar_ = keptBar != nullptr ? keptBar : new ProgressBar(section_);
            bar_->setParent(section_);
            bar_->setObjectName(QStringLiteral("applicationsUninstallBar"));
            layout->addWidget(bar_);
        }
    } else if (!running_) {
        if (const auto& result = viewModel_.uninstallResult()) {
            auto* row = new QHBoxLayout;
            row->setSpacing(14);
            // The first application's icon stands for the whole result; an empty result has none
            // to show.
            if (!result->apps.empty()) {
                auto* icon = new AppIconBadge(44, section_);
                icon->setBundlePath(result->apps.front().app.url.path());
                row->addWidget(icon);
            }
            auto* words = new QVBoxLayout;
            words->setSpacing(4);
            words->addWidget(shell::ui::makeLabel(qtText(appCountText(result->apps.size())), 18,
                                                  FontWeight::semibold, white(0.95), section_));
            auto* summary =
                shell::ui::makeLabel(qtText(resultSummaryText(*result)), 13, FontWeight::medium,
                                     kit::hexColor(resultSummaryColor(*result)), section_);
            summary->setWordWrap(true);
            summary->setObjectName(QStringLiteral("applicationsUninstallSummary"));
            words->addWidget(summary);
            row->addLayout(words, 1);
            layout->addLayout(row);
            const std::vector<std::string> lines = failureDetailLines(*result);
            if (!lines.empty()) {
                layout->addSpacing(22 + 6);
                auto* details = new QWidget(section_);
                // Fits inside the 480 pixel column and equals the width at which the lines are
                // shortened.
                details->setFixedWidth(460);
                details->setObjectName(QStringLiteral("applicationsUninstallDetails"));
                auto* list = new QVBoxLayout(details);
                list->setContentsMargins(0, 0, 0, 0);
                list->setSpacing(3);
                list->addWidget(shell::ui::makeLabel(qtText(detailsHeaderText()), 11,
                                                     FontWeight::bold, white(0.55), details));
                // Shows the first kShownDetailLines entries and counts the rest in one closing
                // line: two entries over the limit pass 2 to the overflow text. At exactly the
                // limit there is no such line.
                for (std::size_t i = 0; i < lines.size() && i < kShownDetailLines; ++i) {
                    auto* line = shell::ui::makeLabel({}, 11, FontWeight::regular, white(0.68),
                                                      details, FontDesign::monospaced);
                    line->setText(kit::elidedMiddle(qtText(lines[i]), line->font(), 460));
                    // The tool tip holds the full line, since the label may have lost its middle.
                    line->setToolTip(kit::plainToolTip(qtText(lines[i])));
                    list->addWidget(line);
                }
                if (lines.size() > kShownDetailLines)
                    list->addWidget(shell::ui::makeLabel(
                        qtText(detailsOverflowText(lines.size() - kShownDetailLines)), 11,
                        FontWeight::medium, white(0.62), details));
                layout->addWidget(details);
            }
            layout->addSpacing(22 + 4);
            auto* elapsed =
                shell::ui::makeLabel(qtText(elapsedText(result->elapsed)), 12, FontWeight::medium,
                                     white(0.66), section_, FontDesign::monospaced);
            elapsed->setObjectName(QStringLiteral("applicationsUninstallElapsed"));
            layout->addWidget(elapsed);
            if (const auto& status = viewModel_.uninstallLogStatus()) {
                layout->addSpacing(4);
                auto* note = shell::ui::makeLabel(qtText(*status), 12, FontWeight::medium,
                                                  white(0.6), section_);
                note->setObjectName(QStringLiteral("applicationsLogStatus"));
                layout->addWidget(note);
            }
        }
    }
    // Title, then the section, in the column's middle.
    column_->insertWidget(2, section_);
    section_->show();
    // Once shown, so the kept bar's fill slides instead of jumping.
    if (bar_ != nullptr)
        bar_->setProgress(progress->current, progress->total, keptBar != nullptr);
}

}  // namespace brivane::apps_ui
