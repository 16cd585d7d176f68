// Every character the window can draw has a glyph in the fonts it draws with, fallback
// included: the string table's texts, the literals in the code (the Chinese dry-run texts
// among them) and the marks a name from disk is drawn with. A character no font covers
// shows as an empty box.
#include <gtest/gtest.h>

#include <QFile>
#include <QFont>
#include <QGlyphRun>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRawFont>
#include <QTextLayout>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "app/kit/disk_text.h"
#include "app/kit/kit_font.h"
#include "kit_test_support.h"
#include "support/temp_dir.h"

namespace brivane::kit {
namespace {

namespace fs = std::filesystem;

// The characters of the string literals in one C++ source: what is between double
// quotes outside comments and character literals.
std::u32string literalCharacters(const std::string& source) {
    std::string literals;
    enum class In { code, string, character, lineComment, blockComment } in = In::code;
    for (std::size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        const char next = i + 1 < source.size() ? source[i + 1] : '\0';
        switch (in) {
            case In::code:
                if (c == '"') {
                    in = In::string;
                } else if (c == '\'') {
                    in = In::character;
                } else if (c == '/' && next == '/') {
                    in = In::lineComment;
                } else if (c == '/' && next == '*') {
                    in = In::blockComment;
                    ++i;
                }
                break;
            case In::string:
            case In::character:
                if (c == '\\') {
                    ++i;
                } else if ((c == '"' && in == In::string) || (c == '\'' && in == In::character)) {
                    in = In::code;
                    literals += ' ';
                } else if (in == In::string) {
                    literals += c;
                }
                break;
            case In::lineComment:
                if (c == '\n') {
                    in = In::code;
                }
                break;
            case In::blockComment:
                if (c == '*' && next == '/') {
                    in = In::code;
                    ++i;
                }
                break;
        }
    }
    return QString::fromStdString(literals).toStdU32String();
}

// Each character the window may draw, with one place it comes from.
using Characters = std::map<char32_t, std::string>;

void addDrawable(Characters& characters, const std::u32string& text, const std::string& from) {
    for (const char32_t c : text) {
        const QString one = QString::fromUcs4(&c, 1);
        // Spaces, controls and format characters take no glyph.
        if (c < 0x20 || c == 0x7F || one.at(0).isSpace() ||
            (QChar::category(c) == QChar::Other_Format)) {
            continue;
        }
        characters.emplace(c, from);
    }
}

Characters drawnCharacters() {
    Characters characters;
    const fs::path root = brivane::testing::sourceTree();
    // The string table's texts.
    QFile table(QString::fromStdString((root / "resources" / "Localizable.json").string()));
    EXPECT_TRUE(table.open(QIODevice::ReadOnly));
    const QJsonObject entries = QJsonDocument::fromJson(table.readAll()).object();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        addDrawable(characters, it.value().toString().toStdU32String(),
                    "Localizable.json " + it.key().toStdString());
    }
    // The literals of the code that draws: the system's own texts stand in the code.
    for (const auto& entry : fs::recursive_directory_iterator(root / "src")) {
        const auto extension = entry.path().extension();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string source((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
        addDrawable(characters, literalCharacters(source),
                    fs::relative(entry.path(), root).string());
    }
    // The marks a name from disk is drawn with: the pictures of the controls and of
    // delete, and the replacement of a malformed byte.
    std::string controls;
    for (char c = 1; c < 0x20; ++c) {
        controls += c;
    }
    controls += "\x7F\xFF";
    addDrawable(characters, nameText(std::string_view(controls)).toStdU32String(), "kit::nameText");
    return characters;
}

// The characters of `text` the font, with the fallback the window gets, draws as no glyph.
std::set<char32_t> missingGlyphs(const std::u32string& text, const QFont& font) {
    std::set<char32_t> missing;
    for (const char32_t c : text) {
        QTextLayout layout(QString::fromUcs4(&c, 1), font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        bool drawn = false;
        for (const QGlyphRun& run : layout.glyphRuns()) {
            for (const quint32 glyph : run.glyphIndexes()) {
                drawn = drawn || glyph != 0;
            }
        }
        if (!drawn) {
            missing.insert(c);
        }
    }
    return missing;
}

TEST(GlyphCoverage, EveryTextAndNameMarkHasAGlyph) {
    testing::application();
    const Characters characters = drawnCharacters();
    // What the test must see for it to mean anything: the dry-run badge's Chinese and the
    // picture of a line break.
    ASSERT_TRUE(characters.count(U'删'));
    ASSERT_TRUE(characters.count(U'\u240A'));
    std::u32string all;
    for (const auto& [c, from] : characters) {
        all += c;
    }
    // The faces the screens use: the system font in its common weights and the monospaced
    // one of the diagnostics.
    const QFont fonts[] = {systemFont(13, FontWeight::regular), systemFont(11, FontWeight::heavy),
                           systemFont(13, FontWeight::bold),
                           systemFont(12, FontWeight::regular, FontDesign::monospaced)};
    for (const QFont& font : fonts) {
        SCOPED_TRACE(font.toString().toStdString());
        for (const char32_t c : missingGlyphs(all, font)) {
            std::ostringstream code;
            code << std::hex << std::uppercase << static_cast<unsigned>(c);
            ADD_FAILURE() << "no glyph for U+" << code.str() << " \""
                          << QString::fromUcs4(&c, 1).toStdString() << "\" from "
                          << characters.at(c);
        }
    }
}

}  // namespace
}  // namespace brivane::kit
