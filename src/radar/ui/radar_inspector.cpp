/*
 * Builds the inspector card for one particle, and carries out the actions its buttons offer.
 * showParticle stores a copy of the particle and rebuild makes a whole new card from it: a header,
 * then the sections inspectorSections names, each put in by its own add method. The card goes into
 * the scroll area last, which deletes the one before, so label and button pointers are good only
 * until the next rebuild. Icons are looked up while painting, and a signal from the icon cache
 * repaints the card. Buttons act through actions_, the clipboard or the model.
 */
#include "radar/ui/radar_inspector.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/kit/disk_text.h"
#include "app/kit/glass_card.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/painting.h"
#include "app/kit/paragraph_label.h"
#include "app/kit/scroll_bars.h"
#include "app/kit/symbols.h"
#include "platform/core/trace.h"
#include "platform/dispatch/scheduler.h"
#include "platform/process/workspace.h"
#include "platform/qt/file_icons.h"
#include "platform/qt/file_revealer.h"
#include "platform/text/localization.h"
#include "radar/radar_panel_text.h"
#include "radar/residual_radar_view_model.h"
#include "radar/ui/radar_palette.h"
#include "radar/ui/radar_panel_widgets.h"
#include "scan/byte_count_format.h"

namespace brivane::radar::ui {

namespace {

using Property = ResidualRadarViewModel::Property;
using platform::qt::IconCache;
using platform::qt::IconRequest;

// Also part of the text widths worked out below: a 300-point card leaves 300 - 2 * 14 = 272 points
// between its margins.
constexpr int kCardPadding = 14;

// The header's 44-point picture: the application's icon, a category's tile, or the
// item's icon from the desktop; icons come from the cache, read while painting.
class HeaderIcon final : public QWidget {
  public:
    HeaderIcon(std::shared_ptr<ResidualRadarViewModel> model, Particle particle, QWidget* parent)
        : QWidget(parent), model_(std::move(model)), particle_(std::move(particle)) {
        setFixedSize(44, 44);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF box(rect());
        if (const auto* app = std::get_if<Particle::AppPayload>(&particle_.kind)) {
            // The particle carries only an icon id; the model's cache maps it to an application
            // path, and the shared icon cache turns that path into a picture. If either step
            // yields nothing, the symbol below is drawn, and a later repaint tries again.
            const auto cached = model_->iconCache().find(app->iconID);
            std::optional<QIcon> icon;
            if (cached != model_->iconCache().end())
                icon = IconCache::shared().icon(IconRequest::application(cached->second.path));
            if (icon && !icon->isNull()) {
                // Only application icons are clipped to the rounded tile; a file's icon further
                // down keeps its own outline.
                painter.setClipPath(kit::continuousRoundedRect(box, 10));
                // 88 pixels for 44 points keeps the picture sharp on a display with a scale of 2.
                painter.drawPixmap(rect(), icon->pixmap(QSize(88, 88)));
            } else {
                kit::paintSymbol(painter, "app.fill", box, 30, qColor(appNodeColor()));
            }
        } else if (const auto* category = std::get_if<Particle::CategoryPayload>(&particle_.kind)) {
            const QColor colour = qColor(recommendationColor(particle_.recommend));
            QColor tile = colour;
            tile.setAlphaF(0.22);
            painter.fillPath(kit::continuousRoundedRect(box, 10), tile);
            kit::paintSymbol(painter, radarSymbolName(category->kind), box, 22, colour);
        } else if (const auto url = inspectorItemURL(particle_)) {
            // A resource or a file is looked up by its path on disk. This branch comes last
            // because applications and categories have their own pictures above.
            const auto icon = IconCache::shared().icon(IconRequest::file(url->path()));
            if (icon && !icon->isNull()) {
                painter.drawPixmap(rect(), icon->pixmap(QSize(88, 88)));
            } else {
                // No icon theme to ask: the kind's own symbol.
                const auto* resource = particle_.resource();
                // A particle that is no resource must be a file here, or file() would have nothing
                // to read. The kind picks the symbol for resources only; a file gets the document
                // symbol whatever its kind.
                const AppResource::Kind kind = resource ? resource->kind : particle_.file()->kind;
                kit::paintSymbol(painter,
                                 particle_.file() ? "doc.plaintext" : radarSymbolName(kind), box,
                                 28, kit::white(0.6));
            }
        }
    }

  private:
    std::shared_ptr<ResidualRadarViewModel> model_;
    Particle particle_;
};

// One child of a folder: its icon, its name and its size.
class ContentsRow final : public QWidget {
  public:
    ContentsRow(RadarChildEntry entry, QWidget* parent)
        : QWidget(parent), entry_(std::move(entry)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedHeight(18);
        setToolTip(kit::plainToolTip(kit::nameText(entry_.url.lastPathComponent())));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Two points off the top and bottom of the 18-point row leave 14, the icon's height: the
        // centre is at 9, so the icon runs from 9 - 7 = 2 to 16.
        const QRectF line = QRectF(rect()).adjusted(0, 2, 0, -2);
        if (const auto icon = IconCache::shared().icon(IconRequest::file(entry_.url.path()));
            icon && !icon->isNull())
            painter.drawPixmap(QRect(0, static_cast<int>(line.center().y()) - 7, 14, 14),
                               icon->pixmap(QSize(28, 28)));
        else
            kit::paintSymbol(painter, "doc.plaintext", QRectF(0, line.top(), 14, line.height()), 12,
                             kit::white(0.5));
        // The size is measured first because it is drawn whole; the name gets what is left.
        const QFont sizeFont = kit::systemFont(10, FontWeight::semibold, FontDesign::rounded);
        const QString size = kit::qtText(formatByteCount(entry_.size));
        const double sizeWidth = QFontMetricsF(sizeFont).horizontalAdvance(size);
        painter.setFont(sizeFont);
        painter.setPen(kit::toQColor(secondaryTextColor()));
        painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter, size);
        const QFont nameFont = kit::systemFont(11, FontWeight::medium);
        // The name starts at 20, after the 14-point icon and a gap of 6, and stops 4 points before
        // the size. In a row 272 wide with a size 48 wide that is 272 - 20 - 48 - 4 = 200. A very
        // narrow row would give a negative width, hence the floor of zero.
        const double nameWidth = std::max(0.0, line.width() - 20 - sizeWidth - 4);
        painter.setFont(nameFont);
        painter.setPen(kit::white(0.85));
        painter.drawText(QRectF(20, line.top(), nameWidth, line.height()),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         kit::elidedMiddle(kit::nameText(entry_.url.lastPathComponent()), nameFont,
                                           static_cast<int>(nameWidth)));
    }

  private:
    RadarChildEntry entry_;
};

// The recommendation's capsule: symbol and label in its colour.
class RecommendationBadge final : public QWidget {
  public:
    RecommendationBadge(RadarRecommendation recommendation, QWidget* parent)
        : QWidget(parent), recommendation_(recommendation) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        const QFont font = kit::systemFont(11, FontWeight::semibold);
        // Left margin 9, symbol 12, gap 5, the label, right margin 9: a label 60 wide makes a
        // badge of 95. paintEvent places the symbol and label with the same numbers and font, so
        // change both together.
        const double width = 9 + 12 + 5 + QFontMetricsF(font).horizontalAdvance(text()) + 9;
        setFixedSize(static_cast<int>(std::ceil(width)),
                     static_cast<int>(std::ceil(QFontMetricsF(font).height() + 8)));
    }
    QString text() const { return kit::qtText(label(recommendation_)); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor colour = qColor(recommendationColor(recommendation_));
        // Half a point inside the widget, so the outline's outer half is not cut off at the edge.
        const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor fill = colour;
        fill.setAlphaF(0.16);
        painter.fillPath(kit::continuousRoundedRect(capsule, capsule.height() / 2), fill);
        QColor stroke = colour;
        stroke.setAlphaF(0.4);
        kit::strokeContinuousOutline(painter, capsule, capsule.height() / 2, stroke);
        kit::paintSymbol(painter, recommendationSymbol(recommendation_),
                         QRectF(capsule.left() + 9, capsule.top(), 12, capsule.height()), 11,
                         colour);
        painter.setFont(kit::systemFont(11, FontWeight::semibold));
        painter.setPen(colour);
        painter.drawText(
            QRectF(capsule.left() + 9 + 12 + 5, capsule.top(), capsule.width(), capsule.height()),
            Qt::AlignLeft | Qt::AlignVCenter, text());
    }

  private:
    RadarRecommendation recommendation_;
};

// A path broken after its slashes into at most `maxLines` lines of `width`, the middle
// left out when it does not fit.
QString wrapPath(const QString& path, const QFont& font, double width, int maxLines) {
    // Cuts the path after each slash, then fills lines greedily: "/opt/tools/lib" gives the pieces
    // "/", "opt/", "tools/" and "lib". Where 8 characters fit, the lines are "/opt/", "tools/" and
    // "lib", since "tools/lib" needs 9. An empty path gives an empty string. maxLines must be at
    // least 1.
    const QFontMetricsF metrics(font);
    QStringList pieces;
    QString piece;
    for (const QChar c : path) {
        piece += c;
        if (c == QLatin1Char('/')) {
            pieces << piece;
            piece.clear();
        }
    }
    // What follows the last slash; a path that ends in a slash leaves nothing here.
    if (!piece.isEmpty())
        pieces << piece;
    QStringList lines;
    QString line;
    for (const QString& next : pieces) {
        // The check for an empty line lets a piece wider than the whole width still take a line of
        // its own, without an empty line before it.
        if (!line.isEmpty() && metrics.horizontalAdvance(line + next) > width) {
            lines << line;
            line.clear();
        }
        line += next;
    }
    if (!line.isEmpty())
        lines << line;
    // Changes only a line made of a single piece that is too wide; the others already fit.
    for (QString& l : lines)
        l = QFontMetricsF(font).elidedText(l, Qt::ElideMiddle, width);
    // The first maxLines - 1 lines stay, and the rest are joined into one and cut from its left,
    // so the end of the path stays readable. With two lines allowed, the example above becomes
    // "/opt/" and "…ols/lib".
    if (lines.size() > maxLines) {
        QStringList kept = lines.mid(0, maxLines - 1);
        kept << metrics.elidedText(lines.mid(maxLines - 1).join(QString()), Qt::ElideLeft, width);
        lines = kept;
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

RadarItemActions RadarItemActions::desktop() {
    // The initialisers follow the order of the struct's members: reveal, then openURL.
    return {[](const std::string& path) { platform::qt::revealInFileManager(path); },
            [](const std::string& url) {
                // xdg-open may take its time: never on the main thread.
                platform::defaultScheduler()->postBackground(platform::QualityOfService::utility,
                                                             [url] { platform::openURL(url); });
            }};
}

void openRadarItem(const std::string& path, const RadarItemActions& actions) {
    const platform::FileURL url(path);
    // Emitted before the outcome is known, so a request that ends in a reveal is traced as an open
    // too. Only the last path component is recorded, not the folders above it.
    platform::emitTrace(
        platform::TraceLine("radar.inspector.open").add("path", url.lastPathComponent()));
    // The desktop gets the held file that was judged, never the name again.
    const std::optional<std::string> target = radarOpenTarget(path);
    // No target means the item is not to be opened; showing it in the file manager still gives the
    // click a visible result.
    if (!target) {
        actions.reveal(path);
        return;
    }
    actions.openURL(platform::FileURL(*target).absoluteString());
}

void copyRadarItemPath(const std::string& path) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(QString::fromStdString(path));
}

RadarInspector::RadarInspector(std::shared_ptr<ResidualRadarViewModel> model,
                               RadarItemActions actions, QWidget* parent)
    : kit::GlassCard(16, parent), model_(std::move(model)), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("radarInspector"));
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The card follows the viewport's width, so with the horizontal bar off only its height can
    // overflow and scroll.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The glass shows through: nothing between it and the text paints a background.
    const auto clear = [](QWidget* widget) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, Qt::transparent);
        palette.setColor(QPalette::Base, Qt::transparent);
        widget->setPalette(palette);
        widget->setAutoFillBackground(false);
    };
    // The scroll area and its viewport are separate widgets with their own palettes, so both need
    // clearing.
    clear(scroll_);
    clear(scroll_->viewport());
    kit::useDarkScrollBars(scroll_);
    frame->addWidget(scroll_);
    // Painting draws a substitute while an icon is not there, so its arrival has to trigger
    // another paint. The signal's argument is ignored and each descendant is repainted, as more
    // than one may show that icon. The connection is kept in connections_, the last member
    // declared and so the first destroyed, because the handler uses this.
    connections_.emplace_back(IconCache::shared().iconReady().connect([this](const std::string&) {
        if (content_)
            content_->update();
        for (QWidget* child : findChildren<QWidget*>())
            child->update();
    }));
}

RadarInspector::~RadarInspector() = default;

void RadarInspector::showParticle(const Particle& particle) {
    particle_ = particle;
    rebuild();
}

void RadarInspector::rebuild() {
    // Read before the card is swapped, so that a rebuild for new details does not throw the reader
    // back to the top.
    const int scroll = scroll_->verticalScrollBar()->value();
    // These point into the card that setWidget deletes below. Clearing them first means that a
    // section absent from the new card reads as null or empty through the accessors instead of
    // keeping a dangling pointer. title_ and subtitle_ are left out because addHeader sets them
    // each time.
    sectionTitles_.clear();
    infoRows_.clear();
    contentsNames_.clear();
    location_ = nullptr;
    copyLocation_ = nullptr;
    contentsNote_ = nullptr;
    reveal_ = open_ = copyPath_ = trash_ = nullptr;
    notice_ = nullptr;
    auto* card = new QWidget();
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    column->setSpacing(12);
    addHeader(column);
    const auto url = inspectorItemURL(particle_);
    // Stays empty for a particle without a URL, and when the loader has no details to give. The
    // card is then built as for something that is not a folder; calling showParticle again picks
    // up details that came in since.
    std::optional<RadarInspectorDetails> details;
    if (url)
        details = model_->inspectorDetails().details(*url);
    // The section list decides which dereferences below are valid: location and actions need a
    // particle with a URL, and the category explanation needs a category payload, as std::get
    // throws on another one.
    for (const InspectorSection section :
         inspectorSections(particle_, details && details->isFolder)) {
        addDivider(column);
        switch (section) {
            case InspectorSection::location:
                addLocation(column, *url);
                break;
            case InspectorSection::info:
                addInfo(column);
                break;
            case InspectorSection::actions:
                addActions(column, *url);
                break;
            case InspectorSection::contents:
                addContents(column);
                break;
            case InspectorSection::categoryExplanation:
                addExplanation(
                    column,
                    radarExplanation(std::get<Particle::CategoryPayload>(particle_.kind).kind));
                break;
            case InspectorSection::appExplanation:
                addExplanation(column, inspectorAppExplanation());
                break;
            case InspectorSection::recommendation:
                addRecommendation(column);
                break;
        }
    }
    // Takes up spare height, so the sections stay together at the top when the card is taller than
    // its content.
    column->addStretch(1);
    // Done once the card has its layout and sections: QScrollArea does not show a widget properly
    // whose layout is added afterwards.
    scroll_->setWidget(card);            // deletes the card before
    card->setAutoFillBackground(false);  // which setWidget turned on
    content_ = card;
    // The bar clamps the value to its range, so a shorter card simply ends up at its bottom.
    scroll_->verticalScrollBar()->setValue(scroll);
    // sizeHint depends on the new card's height, and the surrounding layout asks for it again only
    // when told.
    updateGeometry();
}

void RadarInspector::addHeader(QVBoxLayout* column) {
    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    row->addWidget(new HeaderIcon(model_, particle_, nullptr), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(3);
    // 300 - 28 - 44 - 12 = 216 points beside the picture and its gap. The text is shortened once,
    // here, for the width sizeHint asks for and not the widget's real one. addLocation and addInfo
    // count from the same 300, so a new card width has to change in each place.
    const int textWidth = 300 - 2 * kCardPadding - 44 - 12;
    const QFont titleFont = kit::systemFont(14, FontWeight::semibold);
    const QString title = kit::nameText(inspectorTitle(particle_));
    title_ =
        radarLabel(kit::elidedMiddle(title, titleFont, textWidth), titleFont, Qt::white, nullptr);
    title_->setToolTip(kit::plainToolTip(title));
    texts->addWidget(title_);
    const QFont subtitleFont = kit::systemFont(11, FontWeight::medium);
    subtitle_ = radarLabel(
        kit::elidedMiddle(kit::nameText(inspectorSubtitle(particle_)), subtitleFont, textWidth),
        subtitleFont, kit::toQColor(secondaryTextColor()), nullptr);
    texts->addWidget(subtitle_);
    row->addLayout(texts, 1);
    column->addLayout(row);
}

void RadarInspector::addDivider(QVBoxLayout* column) {
    auto* line = new QWidget();
    line->setFixedHeight(1);
    // A plain QWidget draws nothing by itself; the fill with the palette's Window colour is what
    // makes the line visible.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, kit::white(0.1));
    line->setPalette(palette);
    column->addWidget(line);
}

QLabel* RadarInspector::addSectionTitle(QVBoxLayout* column, const std::string& title) {
    QFont font = kit::systemFont(10, FontWeight::bold, FontDesign::rounded);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
    auto* label = radarLabel(kit::qtText(title), font, kit::toQColor(tertiaryTextColor()), nullptr);
    column->addWidget(label);
    // Recorded in the order of the calls, which is the order sectionTitles() reports.
    sectionTitles_.push_back(label);
    return label;
}

void RadarInspector::addLocation(QVBoxLayout* column, const platform::FileURL& url) {
    auto* section = new QVBoxLayout();
    section->setSpacing(4);
    addSectionTitle(section, inspectorSectionTitle(InspectorSection::location));
    auto* row = new QHBoxLayout();
    row->setSpacing(6);
    QFont mono = kit::systemFont(10.5, FontWeight::medium, FontDesign::monospaced);
    const QString folder = kit::nameText(inspectorLocationText(url));
    // 300 - 28 - 6 - 18 = 248 points: the card without its margins, the row's gap and the copy
    // button. At most three lines are used.
    location_ = radarLabel(wrapPath(folder, mono, 300 - 2 * kCardPadding - 6 - 18, 3), mono,
                           kit::toQColor(secondaryTextColor()), nullptr);
    // Selecting text and showing the tooltip both need mouse events, which a label transparent to
    // the mouse does not get.
    location_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    location_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    location_->setToolTip(kit::plainToolTip(folder));
    row->addWidget(location_, 1, Qt::AlignTop);
    auto* copy = new QToolButton();
    copy->setObjectName(QStringLiteral("radarCopyFullPath"));
    copy->setAutoRaise(true);
    copy->setCursor(Qt::PointingHandCursor);
    copy->setFocusPolicy(Qt::StrongFocus);
    copy->setToolTip(kit::plainToolTip(
        kit::qtText(platform::L("residual.inspector.copy_full_path_help", "Copy full path"))));
    copy->setText(QString());
    copy->setFixedSize(18, 18);
    {
        // 36 pixels at a ratio of 2 make an 18-point glyph that stays sharp on dense displays. A
        // new pixmap's contents are undefined, hence the transparent fill, and the painter has to
        // end before the pixmap is handed to the icon.
        QPixmap glyph(36, 36);
        glyph.setDevicePixelRatio(2);
        glyph.fill(Qt::transparent);
        QPainter painter(&glyph);
        painter.setRenderHint(QPainter::Antialiasing);
        kit::paintSymbol(painter, "doc.on.doc", QRectF(0, 0, 18, 18), 11, kit::white(0.6));
        painter.end();
        copy->setIcon(QIcon(glyph));
        copy->setIconSize(QSize(18, 18));
    }
    copy->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    // url refers to a local of rebuild that is gone by the time of a click, so the handler keeps
    // its own copy of the path.
    const std::string path = url.path();
    connect(copy, &QToolButton::clicked, this, [path] { copyRadarItemPath(path); });
    copyLocation_ = copy;
    row->addWidget(copy, 0, Qt::AlignTop);
    section->addLayout(row);
    // The widgets were made without a parent. Adding the section to the card's layout gives them
    // to the card, which then deletes them with itself; the other sections rely on this too.
    column->addLayout(section);
}

void RadarInspector::addInfo(QVBoxLayout* column) {
    auto* section = new QVBoxLayout();
    section->setSpacing(6);
    addSectionTitle(section, inspectorSectionTitle(InspectorSection::info));
    std::optional<RadarInspectorDetails> details;
    if (const auto url = inspectorItemURL(particle_))
        details = model_->inspectorDetails().details(*url);
    const QFont font = kit::systemFont(11, FontWeight::medium);
    const std::vector<RadarMetadataRow> rows = inspectorMetadataRows(particle_, details);
    // The labels' column: 50 points, or the longest label where this font is wider.
    double labelWidth = 50;
    for (const RadarMetadataRow& row : rows)
        labelWidth =
            std::max(labelWidth, QFontMetricsF(font).horizontalAdvance(kit::qtText(row.label)) + 1);
    // Measured over all rows before one is built, so that the values line up. With labels up to 50
    // wide a value gets 300 - 28 - 50 - 6 - 8 = 208 points; a longest label of 57.3 makes the
    // column 59 and leaves 199.
    const int nameWidth = static_cast<int>(std::ceil(labelWidth));
    for (const RadarMetadataRow& row : rows) {
        auto* line = new QHBoxLayout();
        line->setSpacing(6);
        auto* name =
            radarLabel(kit::qtText(row.label), font, kit::toQColor(tertiaryTextColor()), nullptr);
        name->setFixedWidth(nameWidth);
        auto* value = radarLabel(
            kit::elidedMiddle(kit::qtText(row.value), font,
                              300 - 2 * kCardPadding - nameWidth - 6 - 8),
            font, row.systemProtected ? qColor(radarSystemOrange()) : kit::white(0.86), nullptr);
        line->addWidget(name);
        line->addWidget(value, 1);
        section->addLayout(line);
        // The value label holds the shortened text, so infoRows() reports a long value with its
        // ellipsis.
        infoRows_.emplace_back(name, value);
    }
    column->addLayout(section);
}

void RadarInspector::addActions(QVBoxLayout* column, const platform::FileURL& url) {
    auto* section = new QVBoxLayout();
    section->setSpacing(8);
    addSectionTitle(section, inspectorSectionTitle(InspectorSection::actions));
    const auto pill = [](const char* symbol, const std::string& title, bool destructive) {
        auto* button = new RadarActionPill(symbol, kit::qtText(title), destructive);
        button->setToolTip(kit::plainToolTip(kit::qtText(title)));
        return button;
    };
    reveal_ =
        pill("magnifyingglass", platform::L("common.show_in_finder", "Show in Finder"), false);
    open_ = pill("arrow.up.right.square", platform::L("common.open", "Open"), false);
    copyPath_ = pill("doc.on.doc", platform::L("common.copy_path", "Copy Path"), false);
    trash_ = pill("trash", platform::L("common.move_to_trash", "Move to Trash"), true);
    // Takes into account both what blocks this particle and whether the model has a single-item
    // move under way, whichever item that is. The state is read only while the card is built, so a
    // change in the model shows after the next showParticle. Its tooltip replaces the plain title
    // that pill set.
    const RadarActionState trash = moveToTrashActionState(
        model_->singleTrashBlock(particle_), model_->singleTrashInFlight().has_value());
    trash_->setEnabled(trash.enabled);
    trash_->setOpacity(trash.opacity);
    trash_->setToolTip(kit::plainToolTip(kit::qtText(trash.toolTip)));
    for (const auto& [left, right] : {std::pair{reveal_, open_}, std::pair{copyPath_, trash_}}) {
        auto* row = new QHBoxLayout();
        row->setSpacing(8);
        row->addWidget(left);
        row->addWidget(right);
        section->addLayout(row);
    }
    // Copied for the handlers, which outlive url.
    const std::string path = url.path();
    connect(reveal_, &QAbstractButton::clicked, this, [this, path] {
        platform::emitTrace(platform::TraceLine("radar.inspector.reveal")
                                .add("path", platform::FileURL(path).lastPathComponent()));
        actions_.reveal(path);
    });
    connect(open_, &QAbstractButton::clicked, this,
            [this, path] { openRadarItem(path, actions_); });
    connect(copyPath_, &QAbstractButton::clicked, this, [path] { copyRadarItemPath(path); });
    // The id is copied, so the click concerns the particle this card was built for. The weak
    // pointer keeps the connection from prolonging the model's life, and a click after the model
    // is gone does nothing.
    connect(trash_, &QAbstractButton::clicked, this,
            [weak = std::weak_ptr(model_), id = particle_.id] {
                if (const auto model = weak.lock())
                    model->trashSingleItem(id);
            });
    notice_ = new RadarSymbolLine("exclamationmark.triangle.fill", qColor(radarSystemOrange()),
                                  kit::systemFont(11, FontWeight::medium), kit::white(0.85));
    notice_->setObjectName(QStringLiteral("radarInspectorNotice"));
    notice_->setText(kit::nameText(model_->singleTrashNotice()));
    // An empty notice is hidden instead of left out, so actionNotice() is non-null whenever the
    // card has its actions section.
    notice_->setVisible(!model_->singleTrashNotice().empty());
    section->addWidget(notice_);
    column->addLayout(section);
}

void RadarInspector::addContents(QVBoxLayout* column) {
    auto* section = new QVBoxLayout();
    section->setSpacing(6);
    addSectionTitle(section, inspectorSectionTitle(InspectorSection::contents));
    // Dereferenced without a check: rebuild reports a folder to inspectorSections only when it has
    // details, and it asks for those only with a URL. The details are fetched anew, so their
    // absence is still handled below.
    const auto details = model_->inspectorDetails().details(*inspectorItemURL(particle_));
    if (!details || details->children.empty()) {
        // contentsNote_ serves two cases: here it stands in place of the rows, further down it
        // follows them. It stays null when there are rows and no note about the limit is due.
        contentsNote_ =
            radarLabel(kit::qtText(contentsEmptyText()), kit::systemFont(11, FontWeight::medium),
                       kit::toQColor(tertiaryTextColor()), nullptr);
        section->addWidget(contentsNote_);
    } else {
        for (const RadarChildEntry& entry : details->children) {
            section->addWidget(new ContentsRow(entry, nullptr));
            // ContentsRow paints its name and has no label to read back, so the names are kept
            // separately for contentsNames().
            contentsNames_.push_back(entry.url.lastPathComponent());
        }
        if (showsTopChildrenNote(details->children.size())) {
            contentsNote_ = radarLabel(kit::qtText(topChildrenLimitText()),
                                       kit::systemFont(9, FontWeight::medium),
                                       kit::toQColor(tertiaryTextColor()), nullptr);
            contentsNote_->setContentsMargins(0, 2, 0, 0);
            section->addWidget(contentsNote_);
        }
    }
    column->addLayout(section);
}

void RadarInspector::addExplanation(QVBoxLayout* column, const std::string& text) {
    column->addWidget(new kit::ParagraphLabel(
        kit::qtText(text), kit::systemFont(11, FontWeight::medium), kit::white(0.75), 3));
}

void RadarInspector::addRecommendation(QVBoxLayout* column) {
    auto* section = new QVBoxLayout();
    section->setSpacing(6);
    addSectionTitle(section, inspectorSectionTitle(InspectorSection::recommendation));
    section->addWidget(new RecommendationBadge(particle_.recommend, nullptr), 0, Qt::AlignLeft);
    column->addLayout(section);
}

QSize RadarInspector::sizeHint() const {
    // No card exists before the first showParticle. After that the card's own height decides,
    // since the outer layout has no margins to add.
    if (!content_)
        return kit::GlassCard::sizeHint();
    return QSize(300, content_->sizeHint().height());
}

QSize RadarInspector::minimumSizeHint() const {
    // Far below the usual content height on purpose: the panel may squeeze the inspector, and the
    // scroll area takes over the rest.
    return QSize(120, 120);
}

std::vector<std::string> RadarInspector::sectionTitles() const {
    std::vector<std::string> titles;
    // Read from the live labels, so the titles are those of the latest rebuild.
    for (const QLabel* label : sectionTitles_)
        titles.push_back(label->text().toStdString());
    return titles;
}

std::vector<std::pair<std::string, std::string>> RadarInspector::infoRows() const {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& [name, value] : infoRows_)
        rows.emplace_back(name->text().toStdString(), value->text().toStdString());
    return rows;
}

std::vector<std::string> RadarInspector::contentsNames() const {
    // Full names, even where the painted row shortens them in the middle.
    return contentsNames_;
}

}  // namespace brivane::radar::ui
