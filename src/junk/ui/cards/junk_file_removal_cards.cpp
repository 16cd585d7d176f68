#include "junk/ui/cards/junk_file_removal_cards.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/paragraph_label.h"
#include "app/kit/spinner.h"
#include "app/shell/ui/shell_widgets.h"
#include "junk/ui/junk_shared_widgets.h"
#include "junk/ui/junk_visual_kit.h"
#include "junk/viewmodel/junk_removal_card_texts.h"
#include "junk/viewmodel/junk_review_texts.h"
#include "platform/text/localization.h"

namespace brivane::junk::ui {

namespace {

using kit::hexColor;
using kit::qtText;
using kit::white;

// A rounded tile of the tint at 0.18 with the symbol on it.
class CardBadge final : public QWidget {
  public:
    CardBadge(std::string symbol, QColor symbolColor, QColor tint, double symbolSize,
              QWidget* parent)
        : QWidget(parent), tint_(tint) {
        setFixedSize(54, 54);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new JunkSymbolView(std::move(symbol), symbolSize, symbolColor, 0, this),
                          0, Qt::AlignCenter);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = tint_;
        fill.setAlphaF(0.18f);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 14, 14);
        painter.fillPath(path, fill);
    }

  private:
    QColor tint_;
};

// The determinate bar: a track of white 0.1 and the fraction in green.
class CardProgressBar final : public QWidget {
  public:
    CardProgressBar(double fraction, QWidget* parent) : QWidget(parent), fraction_(fraction) {
        setFixedHeight(6);
        setAccessibleName(QString::number(fraction_, 'f', 3));
    }
    double fraction() const { return fraction_; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF track(rect());
        painter.setPen(Qt::NoPen);
        painter.setBrush(white(0.1));
        painter.drawRoundedRect(track, 3, 3);
        if (fraction_ > 0) {
            painter.setBrush(hexColor("B7FF8A"));
            painter.drawRoundedRect(QRectF(0, 0, track.width() * fraction_, track.height()), 3, 3);
        }
    }

  private:
    double fraction_;
};

QLabel* cardLabel(const std::string& text, double size, FontWeight weight, QColor color,
                  QWidget* parent) {
    return shell::ui::makeLabel(qtText(text), size, weight, color, parent);
}

kit::ParagraphLabel* cardParagraph(const std::string& text, double size, double opacity,
                                   double spacing, QWidget* parent) {
    return new kit::ParagraphLabel(qtText(text), kit::systemFont(size, FontWeight::medium),
                                   white(opacity), spacing, parent);
}

// Badge beside the title over its paragraph.
QWidget* cardHeader(QWidget* badge, const std::string& title, const std::string& paragraph,
                    QWidget* parent) {
    auto* header = new QWidget(parent);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    badge->setParent(header);
    row->addWidget(badge, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout();
    column->setSpacing(6);
    column->addWidget(cardLabel(title, 20, FontWeight::bold, white(1), header));
    column->addWidget(cardParagraph(paragraph, 13, 0.68, 3, header));
    row->addLayout(column, 1);
    return header;
}

QWidget* figureRow(const std::vector<JunkCardFigure>& figures, QWidget* parent) {
    auto* tiles = new QWidget(parent);
    auto* row = new QHBoxLayout(tiles);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    for (const auto& figure : figures)
        row->addWidget(new JunkRemovalMetric(qtText(figure.title), qtText(figure.value), tiles), 1);
    return tiles;
}

// Dismissing button at the leading edge, the action at the trailing one.
QHBoxLayout* buttonRow(JunkButton* dismiss, JunkButton* action) {
    auto* row = new QHBoxLayout();
    row->setSpacing(10);
    row->addWidget(dismiss);
    row->addStretch(1);
    row->addWidget(action);
    return row;
}

// A first failure or protection: its name over its message, on a faint tile.
class DetailPanel final : public QWidget {
  public:
    DetailPanel(const std::string& name, const std::string& message, double fill,
                double nameOpacity, bool shield, QWidget* parent)
        : QWidget(parent), fill_(fill) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(6);
        auto* nameRow = new QHBoxLayout();
        nameRow->setSpacing(6);
        if (shield)
            nameRow->addWidget(
                new JunkSymbolView("shield.lefthalf.filled", 11, white(0.5), 0, this));
        nameRow->addWidget(new JunkFittingLabel(qtText(name), kit::systemFont(12, FontWeight::bold),
                                                white(nameOpacity), 1.0, this, Qt::ElideMiddle),
                           1);
        column->addLayout(nameRow);
        auto* text = cardParagraph(message, 12, 0.56, 0, this);
        column->addWidget(text);
        // At most three lines.
        text->setMaximumHeight(QFontMetrics(kit::systemFont(12, FontWeight::medium)).lineSpacing() *
                               3);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(path, white(fill_));
    }

  private:
    double fill_;
};

}  // namespace

JunkCardContent::JunkCardContent(int width, QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(width);
}

JunkFileRemovalConfirmationCard::JunkFileRemovalConfirmationCard(
    JunkCleanupManagerCategory category, const std::vector<JunkFileRemovalTarget>& targets,
    std::function<void()> onCancel, std::function<void()> onConfirm, QWidget* parent)
    : JunkCardContent(560, parent) {
    setObjectName(QStringLiteral("junkFileRemovalConfirmationCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);
    column->addWidget(cardHeader(
        new CardBadge(std::string(fileConfirmationSymbol(category)), hexColor("B7FF8A"),
                      hexColor(categoryAccentHex(category)), 26, nullptr),
        removalConfirmationTitle(category), removalConfirmationDescription(category), this));
    column->addWidget(figureRow(fileConfirmationFigures(category, targets), this));
    auto* lines = new QVBoxLayout();
    lines->setSpacing(10);
    for (const auto& line : fileConfirmationSafetyLines(category))
        lines->addWidget(
            new UniversalBinarySafetyLine(std::string(line.symbol), qtText(line.text), this));
    column->addLayout(lines);
    dismiss_ =
        new JunkButton(qtText(removalConfirmationCancelTitle()), JunkButtonStyle::secondary, this);
    action_ = new JunkButton(qtText(removalConfirmationConfirmTitle(category)),
                             fileConfirmationIsDestructive(category) ? JunkButtonStyle::destructive
                                                                     : JunkButtonStyle::primary,
                             this);
    column->addLayout(buttonRow(dismiss_, action_));
    connect(dismiss_, &QAbstractButton::clicked, this, [onCancel] { onCancel(); });
    connect(action_, &QAbstractButton::clicked, this, [onConfirm] { onConfirm(); });
    actions_ = {onCancel, onCancel};
}

JunkFileRemovalProgressCard::JunkFileRemovalProgressCard(JunkCleanupManagerCategory category,
                                                         int total, int completed,
                                                         const QString& activeName, QWidget* parent)
    : JunkCardContent(460, parent) {
    setObjectName(QStringLiteral("junkFileRemovalProgressCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);
    auto* header = new QHBoxLayout();
    header->setSpacing(14);
    header->addWidget(new kit::Spinner(this), 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(5);
    titles->addWidget(cardLabel(fileProgressTitle(), 20, FontWeight::bold, white(1), this));
    titles->addWidget(new JunkFittingLabel(activeName, kit::systemFont(13, FontWeight::medium),
                                           white(0.66), 1.0, this, Qt::ElideMiddle));
    header->addLayout(titles, 1);
    column->addLayout(header);
    column->addWidget(new CardProgressBar(removalProgressFraction(completed, total), this));
    auto* detail = cardParagraph(fileProgressDetail(completed, total, category), 12, 0.58, 0, this);
    column->addWidget(detail);
}

JunkFileRemovalResultCard::JunkFileRemovalResultCard(const JunkFileRemovalReport& report,
                                                     bool dryRun, std::function<void()> onClose,
                                                     std::function<void()> onRescan,
                                                     QWidget* parent)
    : JunkCardContent(520, parent) {
    setObjectName(QStringLiteral("junkFileRemovalResultCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);
    const JunkCardBadge badge = fileResultBadge(report);
    column->addWidget(
        cardHeader(new CardBadge(std::string(badge.symbol), hexColor(badge.symbolColorHex),
                                 hexColor(badge.tintHex), 28, nullptr),
                   fileResultTitle(report, dryRun), fileResultSummary(report), this));
    column->addWidget(figureRow(fileResultFigures(report, dryRun), this));
    column->addWidget(cardParagraph(fileResultFreedSpaceText(report, dryRun), 12, 0.56, 3, this));
    if (!report.failures.empty()) {
        const auto& first = report.failures.front();
        column->addWidget(
            new DetailPanel(first.displayName, first.message, 0.07, 0.84, false, this));
    }
    if (!report.protections.empty()) {
        const auto& first = report.protections.front();
        column->addWidget(
            new DetailPanel(first.displayName, first.message, 0.05, 0.78, true, this));
    }
    dismiss_ = new JunkButton(qtText(platform::L("common.close", "Close")),
                              JunkButtonStyle::secondary, this);
    action_ = new JunkButton(qtText(platform::L("common.rescan", "Rescan")),
                             JunkButtonStyle::primary, this);
    column->addLayout(buttonRow(dismiss_, action_));
    connect(dismiss_, &QAbstractButton::clicked, this, [onClose] { onClose(); });
    connect(action_, &QAbstractButton::clicked, this, [onRescan] { onRescan(); });
    actions_ = {onClose, onClose};
}

// Without a blurring material behind the frame, the page's text would show through the
// card: a dark fill under the content keeps it readable.
void JunkCardContent::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 22, 22);
    painter.fillPath(path, QColor(14, 20, 18, 246));
}

QWidget* presentJunkCard(kit::OverlayHost& host, JunkCardContent* content, int z) {
    QWidget* frame = junkModalCard(content);
    host.present(frame, junkModalBackdropColor(), z, content->actions());
    return frame;
}

}  // namespace brivane::junk::ui
