/*
 * Turns a symbol name into a filled vector shape. The name is looked up in a sorted compile-time
 * table, the code point found there is outlined with the icon font, and the outline is moved to
 * the middle of the caller's box and filled with a brush. symbolCodepoint() is the gate for names:
 * one it lacks gives an empty path, for which paintSymbol() draws nothing. The glyph test and the
 * outlining both take their font from symbolFont(), so they ask about the same family. That family
 * is settled once per process and outlines are cached per thread, so repeated drawing skips both
 * costs.
 */
#include "app/kit/symbols.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <map>
#include <utility>

namespace brivane::kit {

namespace {

// One row of the table. Names must be unique but code points need not be: "gear" and "gearshape"
// both give 0xe8b8, so a code point cannot be turned back into a single name.
struct SymbolGlyph {
    // Views a string literal, which lives as long as the program, so the views handed out by
    // symbolNames() never dangle.
    std::string_view name;
    char32_t codepoint;
};

// The screens' symbol names onto the Material Icons font, sorted by name. Each comment
// is the icon's own name in that font.
constexpr std::array kSymbols = {
    SymbolGlyph{"app", 0xe069},                                           // web_asset
    SymbolGlyph{"app.dashed", 0xe162},                                    // select_all
    SymbolGlyph{"app.fill", 0xe1bd},                                      // widgets
    SymbolGlyph{"apps.iphone", 0xe5c3},                                   // apps
    SymbolGlyph{"archivebox.fill", 0xe149},                               // archive
    SymbolGlyph{"arrow.clockwise", 0xe5d5},                               // refresh
    SymbolGlyph{"arrow.counterclockwise", 0xe042},                        // replay
    SymbolGlyph{"arrow.down.app", 0xe884},                                // get_app
    SymbolGlyph{"arrow.down.app.fill", 0xe884},                           // get_app
    SymbolGlyph{"arrow.down.badge.clock", 0xf001},                        // downloading
    SymbolGlyph{"arrow.down.circle.fill", 0xf000},                        // download_for_offline
    SymbolGlyph{"arrow.down.doc", 0xe2c4},                                // file_download
    SymbolGlyph{"arrow.right", 0xe5c8},                                   // arrow_forward
    SymbolGlyph{"arrow.triangle.2.circlepath", 0xe627},                   // sync
    SymbolGlyph{"arrow.up.forward.square", 0xe89e},                       // open_in_new
    SymbolGlyph{"arrow.up.left.and.down.right.magnifyingglass", 0xe56b},  // zoom_out_map
    SymbolGlyph{"arrow.up.right.square", 0xe89e},                         // open_in_new
    SymbolGlyph{"arrow.uturn.backward.circle", 0xe166},                   // undo
    SymbolGlyph{"bolt.fill", 0xea0b},                                     // bolt
    SymbolGlyph{"bolt.horizontal.circle.fill", 0xe932},                   // offline_bolt
    SymbolGlyph{"bolt.shield.fill", 0xe32a},                              // security
    SymbolGlyph{"checkmark", 0xe5ca},                                     // check
    SymbolGlyph{"checkmark.circle.fill", 0xe86c},                         // check_circle
    SymbolGlyph{"checkmark.seal", 0xef76},                                // verified
    SymbolGlyph{"checkmark.seal.fill", 0xef76},                           // verified
    SymbolGlyph{"checkmark.shield", 0xe8e8},                              // verified_user
    SymbolGlyph{"checkmark.shield.fill", 0xe8e8},                         // verified_user
    SymbolGlyph{"checkmark.square.fill", 0xe834},                         // check_box
    SymbolGlyph{"chevron.down", 0xe5cf},                                  // expand_more
    SymbolGlyph{"chevron.left", 0xe5cb},                                  // chevron_left
    SymbolGlyph{"chevron.right", 0xe5cc},                                 // chevron_right
    SymbolGlyph{"circle.grid.cross.fill", 0xe268},                        // scatter_plot
    SymbolGlyph{"circle.hexagongrid", 0xeaa6},                            // hive
    SymbolGlyph{"circles.hexagongrid.fill", 0xe6dd},                      // bubble_chart
    SymbolGlyph{"clock.arrow.circlepath", 0xe889},                        // history
    SymbolGlyph{"cpu", 0xe322},                                           // memory
    SymbolGlyph{"curlybraces", 0xead3},                                   // data_object
    SymbolGlyph{"desktopcomputer", 0xe30c},                               // desktop_windows
    SymbolGlyph{"doc.badge.clock", 0xf1bb},                               // pending_actions
    SymbolGlyph{"doc.fill", 0xe873},                                      // description
    SymbolGlyph{"doc.on.doc", 0xe14d},                                    // content_copy
    SymbolGlyph{"doc.on.doc.fill", 0xe14d},                               // content_copy
    SymbolGlyph{"doc.plaintext", 0xef42},                                 // article
    SymbolGlyph{"doc.richtext", 0xf1c6},                                  // text_snippet
    SymbolGlyph{"doc.text", 0xe873},                                      // description
    SymbolGlyph{"doc.text.fill", 0xe873},                                 // description
    SymbolGlyph{"doc.text.magnifyingglass", 0xe880},                      // find_in_page
    SymbolGlyph{"dock.rectangle", 0xe06c},                                // call_to_action
    SymbolGlyph{"dot.radiowaves.left.and.right", 0xe51e},                 // sensors
    SymbolGlyph{"envelope", 0xe0e1},                                      // mail_outline
    SymbolGlyph{"envelope.fill", 0xe158},                                 // mail
    SymbolGlyph{"exclamationmark", 0xe645},                               // priority_high
    SymbolGlyph{"exclamationmark.circle", 0xe001},                        // error_outline
    SymbolGlyph{"exclamationmark.circle.fill", 0xe000},                   // error
    SymbolGlyph{"exclamationmark.lock", 0xe641},                          // no_encryption
    SymbolGlyph{"exclamationmark.shield.fill", 0xf014},                   // gpp_maybe
    SymbolGlyph{"exclamationmark.triangle", 0xf083},                      // warning_amber
    SymbolGlyph{"exclamationmark.triangle.fill", 0xe002},                 // warning
    SymbolGlyph{"externaldrive.badge.checkmark", 0xe864},                 // backup
    SymbolGlyph{"figure.wave", 0xea1d},                                   // emoji_people
    SymbolGlyph{"film.fill", 0xe02c},                                     // movie
    SymbolGlyph{"folder", 0xe2c8},                                        // folder_open
    SymbolGlyph{"folder.badge.minus", 0xeb83},                            // folder_off
    SymbolGlyph{"folder.badge.plus", 0xe2cc},                             // create_new_folder
    SymbolGlyph{"folder.fill", 0xe2c7},                                   // folder
    SymbolGlyph{"gear", 0xe8b8},                                          // settings
    SymbolGlyph{"gearshape", 0xe8b8},                                     // settings
    SymbolGlyph{"gearshape.fill", 0xe8b8},                                // settings
    SymbolGlyph{"globe", 0xe894},                                         // language
    SymbolGlyph{"hammer.fill", 0xe869},                                   // build
    SymbolGlyph{"hand.tap", 0xe913},                                      // touch_app
    SymbolGlyph{"hand.tap.fill", 0xe913},                                 // touch_app
    SymbolGlyph{"hourglass", 0xe88b},                                     // hourglass_empty
    SymbolGlyph{"house.fill", 0xe88a},                                    // home
    SymbolGlyph{"info", 0xe88f},                                          // info_outline
    SymbolGlyph{"info.circle", 0xe88f},                                   // info_outline
    SymbolGlyph{"info.circle.fill", 0xe88e},                              // info
    SymbolGlyph{"internaldrive", 0xe1db},                                 // storage
    SymbolGlyph{"internaldrive.fill", 0xe1db},                            // storage
    SymbolGlyph{"iphone", 0xe32c},                                        // smartphone
    SymbolGlyph{"list.bullet.rectangle", 0xe0ee},                         // list_alt
    SymbolGlyph{"lock", 0xe899},                                          // lock_outline
    SymbolGlyph{"lock.fill", 0xe897},                                     // lock
    SymbolGlyph{"lock.shield.fill", 0xef3d},                              // admin_panel_settings
    SymbolGlyph{"macwindow.on.rectangle", 0xe3e0},                        // filter_none
    SymbolGlyph{"magnifyingglass", 0xe8b6},                               // search
    SymbolGlyph{"memorychip", 0xe322},                                    // memory
    SymbolGlyph{"menubar.dock.rectangle", 0xe051},                        // web
    SymbolGlyph{"message.fill", 0xe0b7},                                  // chat
    SymbolGlyph{"minus.circle", 0xe15d},                                  // remove_circle_outline
    SymbolGlyph{"minus.square.fill", 0xe909},                             // indeterminate_check_box
    SymbolGlyph{"music.note", 0xe405},                                    // music_note
    SymbolGlyph{"network", 0xeb2f},                                       // lan
    SymbolGlyph{"paperplane.fill", 0xe163},                               // send
    SymbolGlyph{"pencil.and.outline", 0xe3c9},                            // edit
    SymbolGlyph{"person.badge.key", 0xe0da},                              // vpn_key
    SymbolGlyph{"person.badge.key.fill", 0xe0da},                         // vpn_key
    SymbolGlyph{"person.crop.circle", 0xe853},                            // account_circle
    SymbolGlyph{"person.crop.circle.badge.checkmark", 0xe174},            // how_to_reg
    SymbolGlyph{"person.crop.circle.badge.clock", 0xef64},                // pending
    SymbolGlyph{"person.crop.circle.badge.exclamationmark", 0xe160},      // report
    SymbolGlyph{"person.crop.circle.badge.minus", 0xef66},                // person_remove
    SymbolGlyph{"person.fill", 0xe7fd},                                   // person
    SymbolGlyph{"photo", 0xe3f4},                                         // image
    SymbolGlyph{"photo.fill", 0xe410},                                    // photo
    SymbolGlyph{"photo.on.rectangle.angled", 0xe413},                     // photo_library
    SymbolGlyph{"play.circle", 0xe039},                                   // play_circle_outline
    SymbolGlyph{"play.square", 0xe41b},                                   // slideshow
    SymbolGlyph{"plus.circle", 0xe148},                                   // add_circle_outline
    SymbolGlyph{"point.3.connected.trianglepath.dotted", 0xe9f4},         // hub
    SymbolGlyph{"power", 0xe8ac},                                         // power_settings_new
    SymbolGlyph{"puzzlepiece.extension", 0xe87b},                         // extension
    SymbolGlyph{"puzzlepiece.extension.fill", 0xe87b},                    // extension
    SymbolGlyph{"questionmark.app", 0xf1c0},                              // help_center
    SymbolGlyph{"questionmark.circle", 0xe8fd},                           // help_outline
    SymbolGlyph{"questionmark.circle.fill", 0xe887},                      // help
    SymbolGlyph{"scroll", 0xef6e},                                        // receipt_long
    SymbolGlyph{"shield.lefthalf.filled", 0xe9e0},                        // shield
    SymbolGlyph{"shippingbox", 0xe1a1},                                   // inventory_2
    SymbolGlyph{"shippingbox.fill", 0xe1a1},                              // inventory_2
    SymbolGlyph{"signature", 0xe746},                                     // draw
    SymbolGlyph{"slider.horizontal.3", 0xe429},                           // tune
    SymbolGlyph{"sparkles", 0xe65f},                                      // auto_awesome
    SymbolGlyph{"square", 0xe835},                                        // check_box_outline_blank
    SymbolGlyph{"square.and.arrow.down", 0xe171},                         // save_alt
    SymbolGlyph{"square.grid.3x3.square", 0xe3ec},                        // grid_on
    SymbolGlyph{"square.stack.3d.up", 0xe53b},                            // layers
    SymbolGlyph{"square.stack.3d.up.fill", 0xe53b},                       // layers
    SymbolGlyph{"stethoscope", 0xf109},                                   // medical_services
    SymbolGlyph{"terminal.fill", 0xeb8e},                                 // terminal
    SymbolGlyph{"trash", 0xe92e},                                         // delete_outline
    SymbolGlyph{"trash.fill", 0xe872},                                    // delete
    SymbolGlyph{"tray", 0xe156},                                          // inbox
    SymbolGlyph{"tray.full", 0xe97f},                                     // all_inbox
    SymbolGlyph{"wand.and.stars.inverse", 0xe663},                        // auto_fix_high
    SymbolGlyph{"waveform", 0xe1b8},                                      // graphic_eq
    SymbolGlyph{"waveform.path.ecg", 0xeaa2},                             // monitor_heart
    SymbolGlyph{"wrench.and.screwdriver.fill", 0xf10b},                   // handyman
    SymbolGlyph{"xmark", 0xe5cd},                                         // close
    SymbolGlyph{"xmark.circle.fill", 0xe5c9},                             // cancel
    SymbolGlyph{"xmark.octagon.fill", 0xe99a},                            // dangerous
};

// Compares neighbours with a strict less-than, so a duplicate name fails just as a misplaced row
// does. The order is by character code, not by word: the dot comes before letters and digits, so
// "app.fill" stands before "apps.iphone", and a name stands before any longer name that begins
// with it, as "doc.text" does before "doc.text.fill".
constexpr bool sortedByName() {
    // Starts at 1 because row i is compared with row i - 1.
    for (std::size_t i = 1; i < kSymbols.size(); ++i) {
        if (!(kSymbols[i - 1].name < kSymbols[i].name)) {
            return false;
        }
    }
    return true;
}
// A row added in the wrong place stops the build here. Without this check the search could miss a
// name that is in the table, and the symbol would silently vanish: no code point, an empty path,
// nothing painted.
static_assert(sortedByName(), "the symbol table is looked up by binary search");

// Used both to query the database before the font file is added and as the family name to fall
// back on when that file cannot be loaded.
constexpr const char* kIconFamily = "Material Icons";
constexpr const char* kIconFontFile =
    "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";

// The family as the font database knows it. The package's TrueType file is added even
// where the family is installed: the package installs WOFF2 copies of the same font too,
// which the database may take for the family, and opening one inflates the whole font
// (several times the cost of the first symbol drawn from the plain file). Of the files of
// one face, the one added last is read, so the installed fonts are listed first.
QString iconFamily() {
    // A function-local static: the lambda runs once, on the first call, and other threads calling
    // meanwhile wait for it. The name then stays fixed, so a font installed later in the run does
    // not change it. QFontDatabase needs a QGuiApplication, so the first call must come after one
    // has been created.
    static const QString family = [] {
        // The answer is not used. The call matters for its side effect of filling the database, so
        // it must neither be removed as dead code nor moved below the next line.
        QFontDatabase::hasFamily(QString::fromLatin1(kIconFamily));
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kIconFontFile));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        // A failed load gives the id -1, for which the list of families is empty, and front() may
        // not be called on an empty list. When the load succeeds, the family name stored in the
        // file is used rather than the constant.
        return families.isEmpty() ? QString::fromLatin1(kIconFamily) : families.front();
    }();
    return family;
}

}  // namespace

std::optional<char32_t> symbolCodepoint(std::string_view name) {
    // Finds the first row whose name is not less than the key, which is not yet a match: "gearbox"
    // stops at "gearshape". The comparison is exact and case-sensitive, so "Gear" does not find
    // "gear".
    const auto found = std::lower_bound(
        kSymbols.begin(), kSymbols.end(), name,
        [](const SymbolGlyph& glyph, std::string_view key) { return glyph.name < key; });
    // The end test must come first, because a key after the last row, such as "zoom", leaves
    // nothing to dereference. The name test then turns away near misses like "gearbox".
    if (found == kSymbols.end() || found->name != name) {
        return std::nullopt;
    }
    return found->codepoint;
}

// Gives the names in table order, so they are sorted and free of duplicates. Each call builds a
// new vector that the caller may change freely.
std::vector<std::string_view> symbolNames() {
    std::vector<std::string_view> names;
    for (const auto& glyph : kSymbols) {
        names.push_back(glyph.name);
    }
    return names;
}

QFont symbolFont(double pixelSize) {
    QFont font(iconFamily());
    // QFont takes whole pixel sizes, so adding 0.5 and truncating rounds a positive size to the
    // nearest: 15.4 gives 15 and 15.5 gives 16. setPixelSize() does not accept zero or less, so a
    // size such as 0.3, which truncates to 0, is raised to 1.
    font.setPixelSize(std::max(1, static_cast<int>(pixelSize + 0.5)));
    // Stops Qt from borrowing a missing glyph from another font. The icons sit in Unicode's
    // private use area, where another font may hold an unrelated sign at the same code point. It
    // also makes symbolHasGlyph() answer for this font alone.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

bool symbolFontIsAvailable() {
    // Qt gives a usable QFont even for an unknown family by substituting another, so a font from
    // symbolFont() proves nothing and the database has to be asked. Going through iconFamily()
    // adds the file first, so a font that comes only from that file counts too.
    return QFontDatabase::hasFamily(iconFamily());
}

bool symbolHasGlyph(std::string_view name) {
    const auto codepoint = symbolCodepoint(name);
    // An unknown name ends the test before the optional is read or a font is built. The 16 only
    // gives the metrics a size to work at; which glyphs the font holds does not depend on it.
    return codepoint && QFontMetricsF(symbolFont(16)).inFontUcs4(*codepoint);
}

QPainterPath symbolPath(std::string_view name, double pixelSize, const QRectF& box) {
    const auto codepoint = symbolCodepoint(name);
    if (!codepoint) {
        return {};
    }
    // Outlining a glyph costs more than filling it, and screens repaint the same few
    // symbols at the same sizes: each outline is made once per painting thread.
    struct Outline {
        // Laid out with the start of its baseline at (0, 0), so parts above the baseline have
        // negative y. It is stored without any box applied, which lets one outline serve every
        // position.
        QPainterPath path;
        // The middle of the glyph's advance width and line height, in the same coordinates as
        // path.
        QPointF emCentre;
    };
    // Being thread-local, the cache needs no lock. Its key holds the code point, not the name, so
    // "gear" and "gearshape" share an outline. It also holds the size as asked for, so 16.0 and
    // 16.2 make two entries although symbolFont() rounds both to 16. Entries stay until the thread
    // ends, so the map grows with each new pair.
    thread_local std::map<std::pair<char32_t, double>, Outline> outlines;
    // One lookup both finds an existing entry and inserts an empty one. An empty one must be
    // filled in below before it is used.
    auto [it, added] = outlines.try_emplace({*codepoint, pixelSize});
    if (added) {
        const char32_t text[] = {*codepoint};
        // The length is passed because the array has no terminating zero.
        const QString glyph = QString::fromUcs4(text, 1);
        const QFont font = symbolFont(pixelSize);
        it->second.path.addText(0, 0, font, glyph);
        // Centred by the glyph's em square, not its ink, so symbols of one size line up.
        const QFontMetricsF metrics(font);
        // y grows downwards from the baseline, so the top lies at -ascent and the bottom at
        // +descent, and their midpoint is half of descent minus ascent. With an advance of 16, an
        // ascent of 14 and a descent of 2, the centre is (8, -6).
        it->second.emCentre = QPointF(metrics.horizontalAdvance(glyph) / 2,
                                      (metrics.descent() - metrics.ascent()) / 2);
    }
    // Returns a moved copy and leaves the cached outline where it was. For an em centre of (8, -6)
    // and a box centred on (20, 20) the shift is (12, 26). Only the centre of the box is used: a
    // glyph larger than the box runs over its edges instead of being scaled down.
    return it->second.path.translated(box.center() - it->second.emCentre);
}

void paintSymbol(QPainter& painter, std::string_view name, const QRectF& box, double pixelSize,
                 const QBrush& brush) {
    const QPainterPath path = symbolPath(name, pixelSize, box);
    // An unknown name and a glyph with no outline both end here, before the painter is touched.
    // Nothing is reported, so a caller that needs to know asks symbolHasGlyph() first.
    if (path.isEmpty()) {
        return;
    }
    // Saving and restoring keeps the antialiasing hint from leaking into what the caller draws
    // next.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The path is already in the painter's coordinates, so a gradient given in logical coordinates
    // must be placed where the box is, not around the origin.
    painter.fillPath(path, brush);
    painter.restore();
}

}  // namespace brivane::kit
