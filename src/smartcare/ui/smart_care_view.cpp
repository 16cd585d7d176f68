/*
 * Shows the Smart Care screen: a stage title, a row of result buttons, a grid of up to four module
 * cards, an error card and three confirmation alerts. The scanner and its modules announce
 * changes, and each announcement runs the view's sync(), which sets fades and visibility, lays out
 * the column, lets the grid update its cards and then opens or closes alerts. Between
 * announcements, animated values drive the motion through their changed signals. Painting depends
 * on state that sync() and the layout leave behind, so sizes are settled before positions, and the
 * repaint check comes after both.
 */
#include "smartcare/ui/smart_care_view.h"

#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <tuple>

#include "app/core/theme_color.h"
#include "app/kit/alert.h"
#include "app/kit/animated_value.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/layer_images.h"
#include "app/kit/painting.h"
#include "app/kit/shadow_caster.h"
#include "app/kit/symbols.h"
#include "app/shell/animation_transaction.h"
#include "platform/text/localization.h"
#include "smartcare/ui/smart_care_card_parts.h"
#include "smartcare/ui/smart_care_task_card.h"

namespace brivane::smartcare::ui {

namespace {

using kit::qtText;
using kit::white;

// Height kept free at the foot of the view; layOut() centres the column and the error card in what
// is left above it.
constexpr double kBottomPadding = 168;
constexpr double kErrorRadius = 18;
// The content's limit; the padding comes outside it.
constexpr double kErrorContentMaxWidth = 420;
constexpr double kErrorPadding = 28;
// Blur of the title at opacity 0. paintEvent() also sizes the margin around the title's picture
// from it.
constexpr double kTitleBlur = 8;
const QColor kErrorShadow(0, 0, 0, 89);

// f is not limited to 0..1, so a spring that overshoots carries the rectangle past b: x from 100
// to 200 at f = 1.1 gives 210.
QRectF lerp(const QRectF& a, const QRectF& b, double f) {
    return {a.x() + (b.x() - a.x()) * f, a.y() + (b.y() - a.y()) * f,
            a.width() + (b.width() - a.width()) * f, a.height() + (b.height() - a.height()) * f};
}

QFont errorTitleFont() {
    return kit::systemFont(20, FontWeight::semibold);
}
QFont errorMessageFont() {
    return kit::systemFont(14);
}
QString errorTitle() {
    return qtText(platform::L("smart_care.view.error.title", "Scan Error"));
}

// The card's face at a presence: scaled from 0.98 about its centre.
QRectF errorFace(const QRectF& rect, double presence) {
    // The clamp keeps an overshooting spring from enlarging the face beyond rect. A 400 wide card
    // is 392 wide at presence 0, 396 at 0.5 and 400 from 1 upwards.
    const double scale = 0.98 + 0.02 * std::clamp(presence, 0.0, 1.0);
    const QSizeF size = rect.size() * scale;
    return {rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2,
            size.width(), size.height()};
}

}  // namespace

SmartCareErrorCard::SmartCareErrorCard(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setObjectName(QStringLiteral("smartCareErrorCard"));
    // The outline callback reads presence_ when it is called and uses the same errorFace() as
    // paintEvent(), so shadow and card share one scale.
    shadow_ = new kit::ShadowCaster(
        this,
        [this](const QRectF& r) {
            return kit::continuousRoundedRect(errorFace(r, presence_), kErrorRadius);
        },
        kErrorShadow, 36, QPointF(0, 18));
}

// Takes the raw value of the view's animation, which may leave 0..1; it is stored as given and
// limited where it is used. The shadow's alpha follows it: 89 of 255 is about 0.35, so presence
// 0.5 gives about 0.17. An unchanged value returns early and repaints nothing.
void SmartCareErrorCard::setPresence(double presence) {
    if (presence == presence_) {
        return;
    }
    presence_ = presence;
    QColor shadow = kErrorShadow;
    shadow.setAlphaF(kErrorShadow.alphaF() * static_cast<float>(std::clamp(presence, 0.0, 1.0)));
    shadow_->setColor(shadow);
    update();
}

// The text must be stored before the resize, because sizeHint() measures message_. The size
// changes but not the position, so the caller has to centre the card again, as sync() does through
// layOut().
void SmartCareErrorCard::setMessage(const std::string& message) {
    message_ = qtText(message);
    resize(sizeHint());
    update();
}

// The content is as wide as the wider of message and title, at most 420 and at least the symbol's
// 48, with 28 of padding added on both sides. A 300 wide message over a shorter title gives 356;
// one that fills the limit gives 476.
QSize SmartCareErrorCard::sizeHint() const {
    const double inner = kErrorContentMaxWidth;
    const double width =
        std::min(inner, std::max(messageRect(inner).width(),
                                 QFontMetricsF(errorTitleFont()).horizontalAdvance(errorTitle())));
    return QSizeF(std::max(width, 48.0) + 2 * kErrorPadding,
                  contentHeight(inner) + 2 * kErrorPadding)
        .toSize();
}

void SmartCareErrorCard::paintEvent(QPaintEvent*) {
    if (presence_ <= 0) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Presence can pass 1 while the spring settles, and an opacity has to stay within 0..1.
    painter.setOpacity(std::min(presence_, 1.0));
    // Scaled about the centre as it comes and goes.
    const QRectF whole(rect());
    const QRectF scaled = errorFace(whole, presence_);
    // From here on everything is drawn in the card's unscaled coordinates, and the transform
    // shrinks it towards the centre. The lower bound of 1 avoids a division by zero on an empty
    // widget.
    painter.translate(scaled.topLeft());
    painter.scale(scaled.width() / std::max(1.0, whole.width()),
                  scaled.height() / std::max(1.0, whole.height()));
    const QRectF face = whole;
    const QPainterPath shape = kit::continuousRoundedRect(face, kErrorRadius);
    kit::paintMaterial(painter, shape, Material::ultraThin);
    const double inner = width() - 2 * kErrorPadding;
    double y = kErrorPadding;
    kit::paintSymbol(painter, "exclamationmark.triangle.fill", QRectF(kErrorPadding, y, inner, 48),
                     48, QColor(255, 149, 0));
    // These steps, 48 + 16 for the symbol and the title's height + 16, are the ones
    // contentHeight() adds up. Change both together, or the message no longer fits the card's
    // height.
    y += 48 + 16;
    painter.setFont(errorTitleFont());
    painter.setPen(kit::toQColor(primaryTextColor()));
    const double titleHeight = QFontMetricsF(errorTitleFont()).height();
    painter.drawText(QRectF(kErrorPadding, y, inner, titleHeight), Qt::AlignCenter, errorTitle());
    y += titleHeight + 16;
    painter.setFont(errorMessageFont());
    painter.setPen(kit::toQColor(secondaryTextColor()));
    painter.drawText(QRectF(kErrorPadding, y, inner, height() - y),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, message_);
}

// An empty message gives a null rectangle, so it adds nothing to the card's width and
// contentHeight() drops its gap. The height of 10000 is only room to wrap in; the result is as
// high as the lines need.
QRectF SmartCareErrorCard::messageRect(double width) const {
    if (message_.isEmpty()) {
        return {};
    }
    return QFontMetricsF(errorMessageFont())
        .boundingRect(QRectF(0, 0, width, 10000), Qt::AlignHCenter | Qt::TextWordWrap, message_);
}

// Symbol, gap, title, then gap and message if there is one. With a title 24 high and a message 40
// high that is 48 + 16 + 24 + 16 + 40 = 144; without a message it is 88. sizeHint() adds the
// padding.
double SmartCareErrorCard::contentHeight(double width) const {
    const double message = messageRect(width).height();
    return 48 + 16 + QFontMetricsF(errorTitleFont()).height() + (message > 0 ? 16 + message : 0);
}

// The progress starts at 1, meaning the cards stand at their targets, so nothing moves until
// sync() finds a changed arrangement.
SmartCareCardGrid::SmartCareCardGrid(
    std::shared_ptr<SmartCareScanner> scanner,
    std::function<void(const AnyScannerModulePtr&)> onOpenModuleDetails, QWidget* parent)
    : QWidget(parent), scanner_(std::move(scanner)), progress_(new kit::AnimatedValue(this, 1)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setObjectName(QStringLiteral("smartCareCardGrid"));
    const auto& modules = scanner_->modules();
    // Position in the grid is the module's index. Modules past the fourth get no card, and with
    // fewer than four the remaining slots are skipped as null by the other methods.
    for (std::size_t p = 0; p < 4 && p < modules.size(); ++p) {
        const AnyScannerModulePtr module = modules[p];
        cards_[p] = new SmartCareTaskCard(
            module, [onOpenModuleDetails, module] { onOpenModuleDetails(module); }, this);
        // Its shadow fades with its surface, and reaches past it.
        SmartCareTaskCard* card = cards_[p];
        // The grid paints the shadows, so a card's repaint does not refresh them. The reach is
        // that of the running shadow (16, offset 8), the larger of the two in paintEvent(), so it
        // covers the resting one too; a larger shadow there needs a larger reach here.
        connect(card, &SmartCareTaskCard::surfaceOpacityChanged, this, [this, card] {
            const double reach = kit::shadowExtent(16, QPointF(0, 8));
            update(QRectF(card->geometry()).adjusted(-reach, -reach, reach, reach).toAlignedRect());
        });
    }
    // A veil of black at 31 of 255, about 12 percent, which sync() shows while a permission is
    // required. place() keeps it as large as the grid.
    dim_ = new QWidget(this);
    dim_->setObjectName(QStringLiteral("smartCareGridDim"));
    dim_->setAttribute(Qt::WA_NoSystemBackground);
    dim_->setAutoFillBackground(true);
    QPalette palette = dim_->palette();
    palette.setColor(QPalette::Window, QColor(0, 0, 0, 31));
    dim_->setPalette(palette);
    dim_->hide();
    connect(progress_, &kit::AnimatedValue::changed, this, [this] { place(); });
}

// Null for a position outside 0..3 as well as for a slot without a module.
SmartCareTaskCard* SmartCareCardGrid::card(int position) const {
    return position >= 0 && position < 4 ? cards_[position] : nullptr;
}

// Brings sizes, targets and cards in line with the scanner's state. It may run at any time, also
// in the middle of a move: only a changed layout key starts a new animation, while a mere change
// of width goes straight to the targets.
void SmartCareCardGrid::sync(double contentWidth) {
    const SmartCareState& state = scanner_->state();
    const CardGridGeometry g = cardGridGeometry(contentWidth, state);
    std::array<QRectF, 4> target;
    for (int p = 0; p < 4; ++p) {
        const double w = g.widths[p];
        const double h = g.rowHeight(p);
        // The geometry gives centres, and rectangles need their top left corner: a centre at x =
        // 200 with a width of 180 starts at 110, plus the grid's padding. The padding is added
        // across only.
        target[p] =
            QRectF(kSmartCareGridPadding + g.centres[p].x - w / 2, g.centres[p].y - h / 2, w, h);
    }
    gridHeight_ = std::ceil(g.gridHeight());
    resize(static_cast<int>(std::ceil(contentWidth)), static_cast<int>(gridHeight_));
    const std::string key = cardLayoutKey(state);
    // An empty key means the first sync, when there is no earlier arrangement to move from; a
    // hidden grid also skips the motion and takes its targets directly.
    if (key != layoutKey_ && !layoutKey_.empty() && isVisible()) {
        for (int p = 0; p < 4; ++p) {
            // A new move starts where the cards are now. If one is 40 percent of the way from 0 to
            // 100, it starts again from 40 and does not jump. This needs the old to_ and the old
            // progress, so it comes before both are replaced.
            from_[p] = lerp(from_[p], to_[p], progress_->value());
        }
        to_ = target;
        progress_->setValue(0);
        progress_->animateTo(1, Animation::springWith(0.72, 0.82));
    } else if (progress_->isAnimating()) {
        // The arrangement is the same but its measures changed during a move: the running
        // animation goes on towards the new targets.
        to_ = target;
    } else {
        // With both ends equal, place() gives the target whatever the progress is.
        from_ = to_ = target;
    }
    layoutKey_ = key;
    const auto active = activeModuleID(state);
    bool restyled = false;
    for (int p = 0; p < 4; ++p) {
        SmartCareTaskCard* card = cards_[p];
        if (card == nullptr) {
            continue;
        }
        const AnyScannerModule& module = *card->module();
        const SmartCareCardPhase phase = cardPhase(module, state);
        // Compared before card->update(), which hands the card its new phase; afterwards the
        // change could no longer be seen.
        restyled = restyled || phase != card->phase();
        card->update(cardRole(p, module.id(), state), phase,
                     cardDisplayPath(module, scanner_->currentDisplayPath()));
        // The active module's card lies over its neighbours wherever they overlap during a move.
        if (active && module.id() == *active) {
            card->raise();
        }
    }
    const bool permission = state.is(SmartCareState::Case::permissionRequired);
    // Disabling the grid also disables its child widgets, so the cards' controls take no input
    // until the permission is settled.
    setEnabled(!permission);
    dim_->setVisible(permission);
    // Raised after the loop, since raising the active card would otherwise leave it above the
    // veil.
    dim_->raise();
    // A shadow changes with its card's phase; a publish that changes none repaints nothing
    // here.
    if (!place() && restyled) {
        update();
    }
}

// Puts the cards where the current progress has them and returns whether anything changed. It asks
// for a repaint itself in that case, so sync() adds its own only for a change of phase without
// movement.
bool SmartCareCardGrid::place() {
    const double f = progress_->value();
    double bottom = gridHeight_;
    bool moved = false;
    for (int p = 0; p < 4; ++p) {
        if (cards_[p] != nullptr) {
            const QRect at = lerp(from_[p], to_[p], f).toRect();
            moved = moved || at != cards_[p]->geometry();
            cards_[p]->setGeometry(at);
            // QRect::bottom() is the last row inside, y + height - 1. A card at y = 100 that is 50
            // high has bottom() 149, and the grid must reach 150.
            bottom = std::max(bottom, static_cast<double>(at.bottom() + 1));
        }
    }
    // Cards on their way from a taller arrangement are not cut off at the new height.
    if (height() != static_cast<int>(bottom)) {
        resize(width(), static_cast<int>(bottom));
        moved = true;
    }
    dim_->setGeometry(rect());
    if (moved) {
        update();
    }
    return moved;
}

void SmartCareCardGrid::paintEvent(QPaintEvent* event) {
    // The cards' shadows go into one picture while they stay as they are: a running card
    // repaints its own rows many times a second, and a frame then only copies those rows.
    std::vector<double> key{static_cast<double>(width()), static_cast<double>(height()),
                            kit::paintedRatio(*this)};
    for (const SmartCareTaskCard* card : cards_) {
        if (card != nullptr) {
            const QRect at = card->geometry();
            key.insert(key.end(),
                       {static_cast<double>(at.x()), static_cast<double>(at.y()),
                        static_cast<double>(at.width()), static_cast<double>(at.height()),
                        isRunningPhase(card->phase()) ? 1.0 : 0.0, card->surfaceOpacity()});
        }
    }
    // Size, pixel ratio and, for each card, place, running state and opacity decide whether the
    // picture is drawn again. Anything else that comes to shape a shadow has to join the key, or
    // the old picture stays. During a fade or a move the key differs from step to step, so the
    // picture is redrawn then.
    if (key != shadowsKey_) {
        shadowsKey_ = key;
        const double ratio = kit::paintedRatio(*this);
        // At least one pixel each way, because an image of size zero is null and cannot be painted
        // on.
        shadows_ = QImage(QSizeF(QSizeF(size()) * ratio).toSize().expandedTo(QSize(1, 1)),
                          QImage::Format_ARGB32_Premultiplied);
        // Set before the painter opens, so that it draws in the grid's own coordinates at full
        // pixel density.
        shadows_.setDevicePixelRatio(ratio);
        shadows_.fill(Qt::transparent);
        QPainter layer(&shadows_);
        layer.setRenderHint(QPainter::Antialiasing);
        for (SmartCareTaskCard* card : cards_) {
            if (card == nullptr || card->width() <= 0) {
                continue;
            }
            const bool running = isRunningPhase(card->phase());
            // An alpha of 56 in 255 is about 0.22, so both shadows have the same strength and
            // differ in colour, spread and offset.
            const QColor color =
                running ? themeQColor(card->module()->themeColor(), 0.22) : QColor(0, 0, 0, 56);
            layer.save();
            layer.setOpacity(card->surfaceOpacity());
            kit::paintShadow(layer, kit::continuousRoundedRect(QRectF(card->geometry()), 10), color,
                             running ? 16 : 10, QPointF(0, running ? 8 : 5));
            layer.restore();
        }
    }
    QPainter painter(this);
    // Each rectangle on its own: under one rectangle's clip a copy is a plain blend.
    for (const QRect& area : event->region()) {
        painter.save();
        painter.setClipRect(area);
        kit::drawInBands(painter, QRectF(area),
                         [&] { painter.drawImage(QPointF(0, 0), shadows_); });
        painter.restore();
    }
}

// The three opacities start at 0, so the title, the row and the error card appear only once sync()
// gives them a target.
SmartCareView::SmartCareView(std::shared_ptr<SmartCareScanner> scanner, Actions actions,
                             QWidget* parent)
    : QWidget(parent),
      scanner_(std::move(scanner)),
      actions_(std::move(actions)),
      titleOpacity_(new kit::AnimatedValue(this, 0)),
      rowOpacity_(new kit::AnimatedValue(this, 0)),
      errorPresence_(new kit::AnimatedValue(this, 0)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setObjectName(QStringLiteral("smartCareView"));
    const QColor secondary = kit::toQColor(secondaryTextColor());
    SmartCareCapsuleButton::Style bare;
    bare.textColor = secondary;
    bare.fill = QColor(0, 0, 0, 0);
    bare.stroke = QColor(0, 0, 0, 0);
    restart_ = new SmartCareCapsuleButton(
        "arrow.counterclockwise", qtText(platform::L("common.restart", "Restart")), bare, this);
    restart_->setObjectName(QStringLiteral("smartCareRestart"));
    SmartCareCapsuleButton::Style capsule = bare;
    capsule.fill = white(0.08);
    capsule.stroke = white(0.14);
    capsule.horizontalPadding = 12;
    capsule.verticalPadding = 6;
    viewLog_ = new SmartCareCapsuleButton("doc.text.magnifyingglass",
                                          qtText(platform::L("common.view_log", "View Log")),
                                          capsule, this);
    viewLog_->setObjectName(QStringLiteral("smartCareViewLog"));
    grid_ = new SmartCareCardGrid(scanner_, actions_.openModuleDetails, this);
    errorCard_ = new SmartCareErrorCard(this);
    errorCard_->hide();
    // The click only asks. reset() itself is called from the answer to the alert in syncAlerts().
    connect(restart_, &QAbstractButton::clicked, this, [this] { scanner_->requestReset(); });
    connect(viewLog_, &QAbstractButton::clicked, this, [this] {
        shell::withAnimation(Animation::springWith(0.45, 0.85),
                             [&] { scanner_->setShowCleaningLog(true); });
    });
    connect(titleOpacity_, &kit::AnimatedValue::changed, this, [this] { update(); });
    connect(rowOpacity_, &kit::AnimatedValue::changed, this, [this] {
        const double p = rowOpacity_->value();
        restart_->setFade(p);
        viewLog_->setFade(p);
        // A value of 0 also occurs at the start of a fade in, so the buttons are hidden only if
        // the state is no longer a result.
        if (p <= 0 && !isResultState(scanner_->state())) {
            restart_->setVisible(false);
            viewLog_->setVisible(false);
        }
    });
    connect(errorPresence_, &kit::AnimatedValue::changed, this, [this] {
        const double p = errorPresence_->value();
        errorCard_->setPresence(p);
        // The card stays visible while it still fades out, and in the error state even at presence
        // 0, when its paintEvent() draws nothing yet.
        errorCard_->setVisible(p > 0 || scanner_->state().is(SmartCareState::Case::error));
    });
    // The connections are kept so that the destructor can drop them. Modules are watched as well
    // as the scanner, because the cards show what the modules hold.
    connections_.emplace_back(scanner_->objectDidChange().connect([this] { sync(); }));
    for (const auto& module : scanner_->modules()) {
        connections_.emplace_back(module->objectDidChange().connect([this] { sync(); }));
    }
    setTabOrder(restart_, viewLog_);
    // Comes last, because it uses the children, the animated values and the connections' targets
    // made above.
    sync();
}

SmartCareView::~SmartCareView() {
    // Dropped first, so that no announcement can call sync() on a view that is being taken apart.
    // The alert slots are guarded pointers, so an alert that is already gone reads as null below.
    connections_.clear();
    for (QMessageBox* alert : {stopAlert(), resetAlert(), lastCopyAlert()}) {
        if (alert != nullptr) {
            alert->deleteLater();
        }
    }
}

QMessageBox* SmartCareView::stopAlert() const {
    return stopAlert_.data();
}

QMessageBox* SmartCareView::resetAlert() const {
    return resetAlert_.data();
}

QMessageBox* SmartCareView::lastCopyAlert() const {
    return lastCopyAlert_.data();
}

double SmartCareView::titleOpacity() const {
    return titleOpacity_->value();
}

// Sharpens as the title comes in: 8 at opacity 0, 4 at 0.5 and 0 at 1.
double SmartCareView::titleBlur() const {
    return kTitleBlur * (1 - std::clamp(titleOpacity_->value(), 0.0, 1.0));
}

double SmartCareView::completionRowOpacity() const {
    return rowOpacity_->value();
}

// Runs on each announcement of the scanner or a module, so it has to be repeatable: each step sets
// a target or a visibility from the current state. A hidden view passes no animation to the
// values.
void SmartCareView::sync() {
    const SmartCareState& state = scanner_->state();
    const bool result = isResultState(state);
    // What the title is drawn from: a publish that leaves it alone repaints nothing here.
    const auto titleAsDrawn = [this] { return std::tuple(title_, titleLarge_, columnTop_); };
    // Taken before the title and the layout change, for the comparison at the end.
    const auto before = titleAsDrawn();
    const std::string title = stageTitle(state);
    const auto fade =
        isVisible() ? std::optional<Animation>(Animation::easeOut(0.35)) : std::nullopt;
    // New words replace the old ones at once. An empty title leaves title_ and its size alone, so
    // that the old words are still there to fade out.
    if (title != title_) {
        if (!title.empty()) {
            title_ = title;
            titleLarge_ = result;
        }
        titleOpacity_->animateTo(title.empty() ? 0 : 1, fade);
    }
    // Once the fade is over the words can go. Until a later sync gets here they stay stored, but
    // both paint methods skip a title at opacity 0.
    if (title.empty() && !titleOpacity_->isAnimating()) {
        title_.clear();
    }
    // Also needed when the words stay the same but the state becomes a result, since that changes
    // their size.
    if (!title.empty()) {
        titleLarge_ = result;
    }
    // The row and the error card fade in and out; leaving, they take no more clicks.
    rowOpacity_->animateTo(result ? 1 : 0, fade);
    restart_->setEnabled(result);
    viewLog_->setEnabled(result);
    if (result) {
        restart_->setVisible(true);
    }
    // A result without a log hides the button at once. Outside a result it is left as it is, so
    // that it can fade out with the row.
    if (showsViewLog(state, scanner_->modules())) {
        viewLog_->setVisible(true);
    } else if (result) {
        viewLog_->setVisible(false);
    }
    // The changed handler hides the buttons at the end of a fade; this covers a row that is
    // already at 0, as on the first sync.
    if (rowOpacity_->value() <= 0 && !result) {
        restart_->setVisible(false);
        viewLog_->setVisible(false);
    }
    const bool error = state.is(SmartCareState::Case::error);
    // The text is set only while there is an error, so a card that is fading out keeps its last
    // message. It has to come before layOut(), which centres the card by its new size.
    if (error) {
        errorCard_->setMessage(state.text);
        errorCard_->setVisible(true);
    }
    errorPresence_->animateTo(
        error ? 1 : 0,
        isVisible() ? std::optional<Animation>(Animation::springWith(0.5, 0.86)) : std::nullopt);
    if (!error && errorPresence_->value() <= 0) {
        errorCard_->setVisible(false);
    }
    layOut();
    syncAlerts();
    // Checked after layOut(), which may move columnTop_. The result flag counts separately,
    // because titleLine() adds the row's height for a result even if the title's own values are
    // unchanged.
    if (titleAsDrawn() != before || paintedResult_ != result) {
        paintedResult_ = result;
        update();
    }
}

// Room for the title's line and its gaps: 6 above and 20 below in a result, 8 below otherwise. A
// 30 high line takes 56, a 15 high one 23. The room follows the state, so it is kept even while
// there is no title.
double SmartCareView::titleHeight() const {
    const bool large = isResultState(scanner_->state());
    const QFont font =
        large ? kit::systemFont(25, FontWeight::medium) : kit::systemFont(12, FontWeight::semibold);
    return QFontMetricsF(font).height() + (large ? 6 + 20 : 8);
}

// Stacks row, title and grid and centres them above the bottom padding. The grid is synced first
// because its height is part of the sum. With a view 900 high and a column of 600, the area is 732
// and the column starts at 66; a column taller than the area starts at 0.
void SmartCareView::layOut() {
    const double contentWidth = smartCareContentWidth(width());
    grid_->sync(contentWidth);
    const bool result = isResultState(scanner_->state());
    // Outside a result the row takes no height, so buttons that are still fading out do not push
    // the title and the grid down.
    const double rowHeight = result ? restart_->sizeHint().height() : 0;
    const double columnHeight = rowHeight + titleHeight() + grid_->arrangedHeight();
    const double area = std::max(0.0, height() - kBottomPadding);
    columnTop_ = std::max(0.0, (area - columnHeight) / 2);
    const double left = (width() - contentWidth) / 2;
    restart_->resize(restart_->sizeHint());
    viewLog_->resize(viewLog_->sizeHint());
    restart_->move(static_cast<int>(left + 28), static_cast<int>(columnTop_));
    viewLog_->move(static_cast<int>(left + contentWidth - 28 - viewLog_->width()),
                   static_cast<int>(columnTop_ + (rowHeight - viewLog_->height()) / 2));
    grid_->move(static_cast<int>(left), static_cast<int>(columnTop_ + rowHeight + titleHeight()));
    errorCard_->move((width() - errorCard_->width()) / 2,
                     static_cast<int>((area - errorCard_->height()) / 2));
    // Lies over the grid, with which it shares the same area.
    errorCard_->raise();
}

void SmartCareView::resizeEvent(QResizeEvent*) {
    layOut();
}

// Shared by both paint methods, so the words land in the same place. Font and colour follow
// titleLarge_, which a fading title keeps, while the row's height follows the current state as in
// layOut().
SmartCareView::TitleLine SmartCareView::titleLine() const {
    const bool large = titleLarge_;
    TitleLine line;
    line.font =
        large ? kit::systemFont(25, FontWeight::medium) : kit::systemFont(12, FontWeight::semibold);
    line.color = kit::toQColor(large ? secondaryTextColor() : tertiaryTextColor());
    const bool result = isResultState(scanner_->state());
    const double rowHeight = result ? restart_->sizeHint().height() : 0;
    const double top = columnTop_ + rowHeight + (large ? 6 : 0);
    line.box = QRectF(0, top, width(), QFontMetricsF(line.font).height());
    return line;
}

// Draws the words sharp, without blur or floor. The painter belongs to the caller, so its opacity
// is multiplied, not replaced, and its state is restored.
void SmartCareView::paintPicturedTexts(QPainter& painter) {
    if (title_.empty() || titleOpacity_->value() <= 0) {
        return;
    }
    const TitleLine line = titleLine();
    painter.save();
    painter.setOpacity(painter.opacity() * titleOpacity_->value());
    painter.setFont(line.font);
    painter.setPen(line.color);
    painter.drawText(line.box, Qt::AlignCenter, qtText(title_));
    painter.restore();
}

void SmartCareView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The title and the result's row lie straight on the window's field, where a glow can
    // be as light as their white: each gets the legible floor under its words.
    for (const SmartCareCapsuleButton* button : {restart_, viewLog_}) {
        if (button->isVisible() && button->fade() > 0) {
            painter.setOpacity(std::min(button->fade(), 1.0));
            kit::paintTextFloor(painter, QRectF(button->geometry()));
        }
    }
    if (title_.empty() || titleOpacity_->value() <= 0) {
        return;
    }
    const TitleLine line = titleLine();
    const double advance = QFontMetricsF(line.font).horizontalAdvance(qtText(title_));
    painter.setOpacity(titleOpacity_->value());
    // The line's box spans the whole view, so the floor is narrowed to the width of the words
    // about the centre.
    kit::paintTextFloor(painter, QRectF(line.box.center().x() - advance / 2, line.box.top(),
                                        advance, line.box.height()));
    const double lineHeight = line.box.height();
    // The title is drawn once, sharp, with room around it for its blur.
    const double margin = 2 * kTitleBlur;
    const double ratio = kit::paintedRatio(*this);
    // Opacity and blur are left out of the key on purpose: the frames of a fade reuse one sharp
    // picture, and only new words, size, width or pixel ratio draw it again.
    const std::string key = title_ + (titleLarge_ ? "/L/" : "/s/") + std::to_string(width()) + "/" +
                            std::to_string(ratio);
    if (key != titleImageKey_) {
        titleImageKey_ = key;
        titleImage_ = QImage(QSizeF(width() * ratio, (lineHeight + 2 * margin) * ratio).toSize(),
                             QImage::Format_ARGB32_Premultiplied);
        titleImage_.setDevicePixelRatio(ratio);
        titleImage_.fill(Qt::transparent);
        QPainter text(&titleImage_);
        text.setRenderHint(QPainter::TextAntialiasing);
        text.setFont(line.font);
        text.setPen(line.color);
        text.drawText(QRectF(0, margin, width(), lineHeight), Qt::AlignCenter, qtText(title_));
    }
    const double blur = titleBlur();
    QImage shown = titleImage_;
    // The picture holds ratio times as many pixels, so the blur grows with it: 4 at a ratio of 2
    // is passed as 8. The ratio is then set on the result so that it is drawn at the view's scale.
    // Below 0.05 the sharp picture is used directly.
    if (blur > 0.05) {
        shown = kit::blurred(titleImage_, blur * ratio);
        shown.setDevicePixelRatio(ratio);
    }
    // The words start one margin down inside the picture, so it is placed that much higher to put
    // them on the title's line.
    painter.drawImage(QPointF(0, line.box.top() - margin), shown);
}

// Matches the open alerts to what the scanner has pending. Nothing happens while an alert and its
// question agree, so repeated syncs neither open a second alert nor disturb the first.
void SmartCareView::syncAlerts() {
    const auto open = [this](QPointer<QMessageBox>& slot, bool pending, kit::AlertSpec spec,
                             std::function<void(int)> chosen) {
        if (pending && slot == nullptr) {
            slot = kit::openAlert(this, spec, std::move(chosen));
        } else if (!pending && slot != nullptr) {
            // The slot is emptied before close(), so whatever closing sets off finds no alert
            // here.
            QMessageBox* alert = slot;
            slot = nullptr;
            alert->close();
            alert->deleteLater();
        }
    };
    using Role = kit::AlertButton::Role;
    open(stopAlert_, scanner_->pendingStopConfirmation(),
         {platform::L("smart_care.view.stop_confirmation.title", "Stop before the scan finishes?"),
          platform::L(
              "smart_care.view.stop_confirmation.message",
              "Stopping the scan can leave cleanup results incomplete and leave items behind."),
          {{platform::L("smart_care.view.stop_confirmation.continue", "Continue Scan"),
            Role::cancel},
           {platform::L("common.stop", "Stop"), Role::destructive}}},
         [this](int chosen) {
             // The slot is cleared before the question is withdrawn: if that leads straight to
             // another sync, the alert already being answered is not closed a second time. The
             // same order holds for the other two alerts.
             stopAlert_ = nullptr;
             if (scanner_->pendingStopConfirmation()) {
                 scanner_->setPendingStopConfirmation(false);
             }
             // Choice 1 is the second button, Stop; any other value lets the scan go on.
             if (chosen == 1) {
                 scanner_->cancelScan();
             }
         });
    open(resetAlert_, scanner_->pendingResetConfirmation(),
         {platform::L("smart_care.view.reset_confirmation.title",
                      "Reset the current scan results and start over?"),
          platform::L(
              "smart_care.view.reset_confirmation.message",
              "Current scan results will not be saved. Run the scan again to find related items."),
          {{platform::L("common.cancel", "Cancel"), Role::cancel},
           {platform::L("common.restart", "Restart"), Role::standard, true}}},
         [this](int chosen) {
             resetAlert_ = nullptr;
             if (scanner_->pendingResetConfirmation()) {
                 scanner_->setPendingResetConfirmation(false);
             }
             // Reset comes before leaving the screen, and the way back to the dashboard is
             // optional.
             if (chosen == 1) {
                 scanner_->reset();
                 if (actions_.returnToDashboard) {
                     actions_.returnToDashboard();
                 }
             }
         });
    const auto& question = scanner_->pendingLastCopyQuestion();
    // Stays empty when there is no question; open() reads the spec only when it opens an alert.
    kit::AlertSpec lastCopy;
    if (question) {
        // Qualified, because inside this class the plain name finds the member lastCopyAlert(),
        // which returns the open alert.
        const SmartCareLastCopyAlert texts = brivane::lastCopyAlert(*question);
        lastCopy = {texts.title,
                    texts.message,
                    {{texts.cancelText, Role::cancel}, {texts.confirmText, Role::destructive}}};
    }
    // Cancel, Escape or closing keeps every copy of those groups.
    open(lastCopyAlert_, question.has_value(), std::move(lastCopy), [this](int chosen) {
        lastCopyAlert_ = nullptr;
        // Any choice gives an answer, and only the second button answers yes.
        scanner_->answerLastCopyQuestion(chosen == 1);
    });
}

}  // namespace brivane::smartcare::ui
