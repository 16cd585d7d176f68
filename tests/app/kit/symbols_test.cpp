/*
 * Checks the symbol lookup and painting functions against a fixed list of names, the pixels they
 * draw and the font file they load. One test compares the list with the symbol table, two paint
 * into an in-memory image and read its pixels back, and one looks through the process's own memory
 * map. Each test calls testing::application() before it touches a font, because Qt needs its
 * application object for font work. The tests share no state beyond that and the constant list, so
 * their order does not matter.
 */
#include "app/kit/symbols.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <fstream>
#include <string>
#include <string_view>

#include "app/kit/kit_font.h"

#include "kit_test_support.h"

namespace brivane::kit {
namespace {

// Every symbol name the screens use, as they write them.
constexpr std::string_view kScreenSymbols[] = {
    "app",
    "app.dashed",
    "app.fill",
    "apps.iphone",
    "archivebox.fill",
    "arrow.clockwise",
    "arrow.counterclockwise",
    "arrow.down.app",
    "arrow.down.app.fill",
    "arrow.down.badge.clock",
    "arrow.down.circle.fill",
    "arrow.down.doc",
    "arrow.right",
    "arrow.triangle.2.circlepath",
    "arrow.up.forward.square",
    "arrow.up.left.and.down.right.magnifyingglass",
    "arrow.up.right.square",
    "arrow.uturn.backward.circle",
    "bolt.fill",
    "bolt.horizontal.circle.fill",
    "bolt.shield.fill",
    "checkmark",
    "checkmark.circle.fill",
    "checkmark.seal",
    "checkmark.seal.fill",
    "checkmark.shield",
    "checkmark.shield.fill",
    "checkmark.square.fill",
    "chevron.down",
    "chevron.left",
    "chevron.right",
    "circle.grid.cross.fill",
    "circle.hexagongrid",
    "circles.hexagongrid.fill",
    "clock.arrow.circlepath",
    "cpu",
    "curlybraces",
    "desktopcomputer",
    "doc.badge.clock",
    "doc.fill",
    "doc.on.doc",
    "doc.on.doc.fill",
    "doc.plaintext",
    "doc.richtext",
    "doc.text",
    "doc.text.fill",
    "doc.text.magnifyingglass",
    "dock.rectangle",
    "dot.radiowaves.left.and.right",
    "envelope",
    "envelope.fill",
    "exclamationmark",
    "exclamationmark.circle",
    "exclamationmark.circle.fill",
    "exclamationmark.lock",
    "exclamationmark.shield.fill",
    "exclamationmark.triangle",
    "exclamationmark.triangle.fill",
    "externaldrive.badge.checkmark",
    "figure.wave",
    "film.fill",
    "folder",
    "folder.badge.minus",
    "folder.badge.plus",
    "folder.fill",
    "gear",
    "gearshape",
    "gearshape.fill",
    "globe",
    "hammer.fill",
    "hand.tap",
    "hand.tap.fill",
    "hourglass",
    "house.fill",
    "info",
    "info.circle",
    "info.circle.fill",
    "internaldrive",
    "internaldrive.fill",
    "iphone",
    "list.bullet.rectangle",
    "lock",
    "lock.fill",
    "lock.shield.fill",
    "macwindow.on.rectangle",
    "magnifyingglass",
    "memorychip",
    "menubar.dock.rectangle",
    "message.fill",
    "minus.circle",
    "minus.square.fill",
    "music.note",
    "network",
    "paperplane.fill",
    "pencil.and.outline",
    "person.badge.key",
    "person.badge.key.fill",
    "person.crop.circle",
    "person.crop.circle.badge.checkmark",
    "person.crop.circle.badge.clock",
    "person.crop.circle.badge.exclamationmark",
    "person.crop.circle.badge.minus",
    "person.fill",
    "photo",
    "photo.fill",
    "photo.on.rectangle.angled",
    "play.circle",
    "play.square",
    "plus.circle",
    "point.3.connected.trianglepath.dotted",
    "power",
    "puzzlepiece.extension",
    "puzzlepiece.extension.fill",
    "questionmark.app",
    "questionmark.circle",
    "questionmark.circle.fill",
    "scroll",
    "shield.lefthalf.filled",
    "shippingbox",
    "shippingbox.fill",
    "signature",
    "slider.horizontal.3",
    "sparkles",
    "square",
    "square.and.arrow.down",
    "square.grid.3x3.square",
    "square.stack.3d.up",
    "square.stack.3d.up.fill",
    "stethoscope",
    "terminal.fill",
    "trash",
    "trash.fill",
    "tray",
    "tray.full",
    "wand.and.stars.inverse",
    "waveform",
    "waveform.path.ecg",
    "wrench.and.screwdriver.fill",
    "xmark",
    "xmark.circle.fill",
    "xmark.octagon.fill",
};

TEST(Symbols, EveryNameTheScreensUseHasAGlyph) {
    testing::application();
    // Stops here when the font is absent, so one failure is reported instead of one for each name.
    ASSERT_TRUE(symbolFontIsAvailable());
    for (std::string_view name : kScreenSymbols) {
        EXPECT_TRUE(symbolHasGlyph(name)) << name;
    }
    // The loop only proves that the listed names work. Equal counts also catch a name added to the
    // table but not to the list, which must stay free of duplicates for this to hold.
    EXPECT_EQ(symbolNames().size(), std::size(kScreenSymbols));
    EXPECT_FALSE(symbolCodepoint("no.such.symbol"));
    EXPECT_FALSE(symbolCodepoint(""));
}

TEST(Symbols, DrawInTheBrushGivenCentredInTheirBox) {
    testing::application();
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it is filled first; black also gives red and
    // green a known start of 0.
    image.fill(Qt::black);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter painter(&image);
        paintSymbol(painter, "checkmark.circle.fill", QRectF(0, 0, 40, 40), 32,
                    QColor(0x79, 0xE8, 0x5F));
    }
    int lit = 0;
    double sumX = 0;
    double sumY = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            // The brush's green is 0xE8, or 232, so over black a pixel counts from roughly 55%
            // coverage. Faint edge pixels stay out of the average.
            if (QColor(image.pixel(x, y)).green() > 128) {
                ++lit;
                sumX += x;
                sumY += y;
            }
        }
    }
    // Must stop the test on failure, since the averages below divide by lit.
    ASSERT_GT(lit, 200);
    // Pixel indices run from 0 to 39, so their middle is 19.5. The tolerance leaves room for a
    // glyph whose ink is not symmetrical.
    EXPECT_NEAR(sumX / lit, 19.5, 2.5);
    EXPECT_NEAR(sumY / lit, 19.5, 2.5);
    EXPECT_EQ(QColor(image.pixel(20, 2)).red(), 0);  // no colour but the brush's
}

// The icon font's package installs WOFF2 copies of it beside its TrueType file; symbols
// are drawn from the plain file, which needs no inflating before the first glyph.
TEST(Symbols, AreDrawnFromTheIconFontsPlainFile) {
    testing::application();
    const std::string plain =
        "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";
    if (!std::ifstream(plain))
        GTEST_SKIP() << "no " << plain;
    // A font engine keeps the file it reads from mapped while it lives.
    const QRawFont engine = QRawFont::fromFont(symbolFont(29));
    // An invalid font would map no file, and the check for a compressed copy would then pass
    // without proving anything.
    ASSERT_TRUE(engine.isValid());
    // Linux lists each mapping on a line of its own, with the path of the file behind it. The
    // engine above must still be alive while this is read.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    bool plainMapped = false;
    bool compressedMapped = false;
    while (std::getline(maps, line)) {
        plainMapped = plainMapped || line.find(plain) != std::string::npos;
        // Stopping at "woff" matches both the .woff and .woff2 endings, in whatever folder they
        // lie.
        compressedMapped =
            compressedMapped || line.find("MaterialIcons-Regular.woff") != std::string::npos;
    }
    EXPECT_TRUE(plainMapped);
    EXPECT_FALSE(compressedMapped);
}

// Every symbol with its name under it, in one picture to be checked by eye: each glyph
// should read as the name says.
TEST(Symbols, AllOfThemInOnePicture) {
    testing::application();
    const auto names = symbolNames();
    constexpr int kColumns = 6;
    constexpr int kCellWidth = 190;
    constexpr int kCellHeight = 70;
    // Rounds up so that a part-filled last row gets its space: 13 names give (13 + 5) / 6 = 3
    // rows.
    const int rows = static_cast<int>((names.size() + kColumns - 1) / kColumns);
    QImage image(kColumns * kCellWidth, rows * kCellHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(28, 24, 40));
    {
        QPainter painter(&image);
        const QFont caption = systemFont(10);
        painter.setFont(caption);
        for (std::size_t i = 0; i < names.size(); ++i) {
            const int x = static_cast<int>(i % kColumns) * kCellWidth;
            const int y = static_cast<int>(i / kColumns) * kCellHeight;
            // Centres a 36-pixel box across the cell. For i = 7, column 1 and row 1 give x = 190
            // and y = 70, so the box starts at 267, 76.
            const QRectF box(x + kCellWidth / 2.0 - 18, y + 6, 36, 36);
            paintSymbol(painter, names[i], box, 30, QColor(242, 242, 245));
            painter.setPen(QColor(190, 190, 200));
            // A string_view need not end in a null character, so the length is passed along.
            const QString name =
                QString::fromUtf8(names[i].data(), static_cast<int>(names[i].size()));
            painter.drawText(
                QRectF(x + 2, y + 46, kCellWidth - 4, 20), Qt::AlignCenter,
                QFontMetricsF(caption).elidedText(name, Qt::ElideMiddle, kCellWidth - 4));
        }
    }
    testing::saveArtifact(image, "kit_symbols_all");
    // Each cell holds ink: no name drew an empty glyph.
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Repeats the box position from the painting loop in whole numbers; the two must change
        // together. The box ends 42 pixels down the cell and the caption starts at 46, so caption
        // text is not counted as ink.
        const int x0 = static_cast<int>(i % kColumns) * kCellWidth + kCellWidth / 2 - 18;
        const int y0 = static_cast<int>(i / kColumns) * kCellHeight + 6;
        int lit = 0;
        for (int y = y0; y < y0 + 36; ++y) {
            for (int x = x0; x < x0 + 36; ++x) {
                // The backdrop's lightness is (40 + 24) / 2 = 32 and the symbol colour's about
                // 243, so 150 separates ink from background.
                lit += QColor(image.pixel(x, y)).lightness() > 150 ? 1 : 0;
            }
        }
        EXPECT_GT(lit, 20) << names[i];
    }
}

}  // namespace
}  // namespace brivane::kit
