#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QTextDocument>

#include "app/core/manager_style.h"
#include "app/kit/alert.h"
#include "app/kit/disk_text.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/manager_action_bar.h"
#include "app/kit/manager_top_bar.h"
#include "app/kit/paragraph_label.h"
#include "kit_test_support.h"

namespace brivane::kit {
namespace {

using testing::saveArtifact;

// A file name that rich text would turn into a bold "x".
const QString kTagged = QStringLiteral("<b>x</b>");

// How wide the light ink of a widget is, drawn on black.
int inkWidth(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    int left = image.width();
    int right = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (QColor(image.pixel(x, y)).lightness() > 100) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return right < left ? 0 : right - left + 1;
}

// The label is plain text, holds the text as written and draws all of it.
void expectShownAsWritten(QLabel* label, const QString& text) {
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    EXPECT_EQ(label->text(), text);
    label->resize(label->sizeHint());
    const int written = QFontMetrics(label->font()).horizontalAdvance(text);
    EXPECT_GE(label->sizeHint().width(), written);
    // Rich text would draw one bold letter; the tags take most of the width.
    EXPECT_GT(inkWidth(*label), written * 3 / 4);
}

TEST(PlainText, KitLabelsShowATaggedNameAsWritten) {
    testing::application();
    const ManagerStyle style(colorFromHex("9D5BFF"));
    testing::Stage stage(QSize(700, 200), ThemeColor::clutter);
    auto* top = new ManagerTopBar(style, kTagged, nullptr, &stage);
    top->setGeometry(0, 0, 700, 60);
    auto* bar = new ManagerActionBar(style, nullptr, &stage);
    bar->setGeometry(0, 80, 700, 64);
    bar->setSummaries(kTagged, kTagged);
    auto* paragraph = new ParagraphLabel(kTagged + QStringLiteral(" <img src=\"a.png\">"),
                                         systemFont(14), white(0.9), 4, &stage);
    paragraph->setGeometry(20, 150, 400, 40);
    saveArtifact(testing::picture(stage), "kit_plain_text");

    expectShownAsWritten(top->findChild<QLabel*>(), kTagged);
    expectShownAsWritten(bar->selectionSummaryLabel(), kTagged);
    expectShownAsWritten(bar->secondarySummaryLabel(), kTagged);
    EXPECT_EQ(paragraph->lines(400), QStringList{kTagged + QStringLiteral(" <img src=\"a.png\">")});
    EXPECT_GT(inkWidth(*paragraph),
              QFontMetrics(paragraph->font()).horizontalAdvance(kTagged) * 3 / 2);
}

TEST(PlainText, AnAlertShowsTitleAndMessageAsWritten) {
    testing::application();
    QWidget window;
    window.resize(600, 400);
    window.show();
    const QString message =
        QStringLiteral("<a href=\"https://example.invalid\">Open</a> %1").arg(kTagged);
    const auto box = openAlert(
        &window,
        {kTagged.toStdString(), message.toStdString(), {{"Cancel", AlertButton::Role::cancel}}},
        {});
    ASSERT_FALSE(box.isNull());
    QPalette dark = box->palette();  // the test's light text wants a dark box to be read
    dark.setColor(QPalette::Window, QColor(40, 36, 52));
    box->setPalette(dark);
    QApplication::processEvents();
    saveArtifact(box->grab().toImage(), "kit_alert_plain_text");
    QStringList texts;
    for (auto* label : box->findChildren<QLabel*>()) {
        if (label->text().isEmpty()) {
            continue;  // the icon
        }
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_FALSE(label->openExternalLinks());
        texts << label->text();
    }
    EXPECT_TRUE(texts.contains(kTagged));
    EXPECT_TRUE(texts.contains(message));
    box->reject();
}

TEST(PlainText, AnAlertButtonNamingSomethingFromDiskKeepsItsAmpersand) {
    testing::application();
    QWidget window;
    window.resize(600, 400);
    window.show();
    const auto box = openAlert(&window,
                               {"Remove",
                                "",
                                {{"Cancel", AlertButton::Role::cancel},
                                 {"Remove AT&T Connect", AlertButton::Role::destructive}}},
                               {});
    ASSERT_FALSE(box.isNull());
    QApplication::processEvents();
    QStringList buttons;
    for (QAbstractButton* button : box->buttons()) {
        buttons << button->text();
    }
    // Doubled, so the button reads "AT&T" and Alt+T is no shortcut for it.
    EXPECT_TRUE(buttons.contains(QStringLiteral("Remove AT&&T Connect")))
        << buttons.join('|').toStdString();
    box->reject();
}

TEST(PlainText, ToolTipsShowTheirTextAsWritten) {
    testing::application();
    for (const QString& text : {kTagged, QStringLiteral("&lt; not an entity"),
                                QStringLiteral("Arc"), QStringLiteral("two\nlines")}) {
        const QString tip = plainToolTip(text);
        // A tool tip is read as rich text exactly when it looks like it; this one always
        // does, so what it shows is the text with every character kept.
        EXPECT_TRUE(Qt::mightBeRichText(tip)) << text.toStdString();
        QTextDocument shown;
        shown.setHtml(tip);
        EXPECT_EQ(shown.toPlainText(), text) << text.toStdString();
    }
    EXPECT_TRUE(plainToolTip(QString()).isEmpty());
}

TEST(ParagraphLabel, WrapsWithTheLineSpacingAsked) {
    testing::application();
    const QString text = QStringLiteral(
        "Find, uninstall, update, and clean up apps and their "
        "leftover files on your Mac.");
    ParagraphLabel tight(text, systemFont(16), white(1), 0);
    ParagraphLabel spaced(text, systemFont(16), white(1), 4);
    const QStringList lines = spaced.lines(260);
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.join(QLatin1Char(' ')), text);
    EXPECT_EQ(tight.lines(260), lines);
    EXPECT_EQ(spaced.heightForWidth(260) - tight.heightForWidth(260), 4 * (lines.size() - 1));
    // One line at its natural width; a word wider than the room is broken, not cut off.
    EXPECT_EQ(spaced.lines(spaced.sizeHint().width()).size(), 1);
    ParagraphLabel word(QStringLiteral("Supercalifragilistic"), systemFont(16), white(1), 4);
    EXPECT_GE(word.lines(60).size(), 2);
    EXPECT_EQ(word.lines(60).join(QString()), QStringLiteral("Supercalifragilistic"));
}

// A middle-cut text never comes out wider than its room, whatever the path's letters.
TEST(ElidedMiddle, NeverComesOutWiderThanItsRoom) {
    testing::application();
    QFont font = QApplication::font();
    font.setPixelSize(16);
    const QFontMetrics metrics(font);
    QString path = QStringLiteral("/tmp/brivane-test-");
    for (int i = 0; i < 14; ++i)
        path += QStringLiteral("/a-rather-long-folder-name-%1").arg(i);
    path += QStringLiteral("/the-file-being-read-now.dat");
    for (const QString& home : {QStringLiteral("Ab3xQz"), QStringLiteral("WWmmii"),
                                QStringLiteral("il1|.,"), QStringLiteral("0O8B&%")}) {
        const QString text = QString(path).replace(QStringLiteral("brivane-test-"),
                                                   QStringLiteral("brivane-test-") + home);
        for (int width = 40; width <= 800; width += 7) {
            const QString shown = elidedMiddle(text, font, width);
            EXPECT_LE(metrics.horizontalAdvance(shown), width)
                << width << " " << shown.toStdString();
        }
    }
    EXPECT_EQ(elidedMiddle(QStringLiteral("short"), font, 400), QStringLiteral("short"));
}

TEST(PlainText, ANameFromDiskKeepsItsAmpersandInAnActionAndShowsItsHiddenCharacters) {
    testing::application();
    QAction action(actionText(QStringLiteral("AT&T Connect")));
    // The shortcut marker is gone from what the menu draws, the ampersand stays.
    EXPECT_EQ(action.iconText(), QStringLiteral("AT&T Connect"));
    EXPECT_EQ(QKeySequence::mnemonic(action.text()), QKeySequence());
    EXPECT_EQ(actionText(QStringLiteral("&&")), QStringLiteral("&&&&"));

    EXPECT_EQ(nameText(std::string_view("evil\u202Egpj.exe")),
              QStringLiteral("evil<U+202E>gpj.exe"));
    EXPECT_EQ(nameText(QStringLiteral("line1\nline2")), QStringLiteral("line1\u240Aline2"));
    EXPECT_EQ(nameText(QStringLiteral("Caf\u00E9")), QStringLiteral("Caf\u00E9"));
}

}  // namespace
}  // namespace brivane::kit
