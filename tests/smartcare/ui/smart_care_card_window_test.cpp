// What the window shows of a card's frames, running and resting: each frame is painted
// through Qt, so whatever happened around the card meanwhile (a holder that shrank and now
// clips it, a widget laid over it, an effect on what holds it, a step of still layers that
// laid a new backdrop below it) shows as a fresh paint of the whole window shows it.
#include <gtest/gtest.h>

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/kit/still_layers.h"
#include "smart_care_ui_test_support.h"
#include "smartcare/ui/smart_care_task_card.h"
#include "support_qt/pixel_compare.h"

namespace brivane::smartcare::ui {
namespace {

using brivane::testing::largestChannelDifference;
using brivane::testing::paintedPicture;
using brivane::testing::shownPicture;

// Blended span by span, a pixel may come out a step or two apart.
constexpr int kRounding = 2;

// A backdrop of still layers whose every pixel changes at each step.
class ShiftingBackdrop final : public QWidget {
  public:
    explicit ShiftingBackdrop(QWidget* parent)
        : QWidget(parent), layers_(new kit::StillLayers(this)) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    void step() {
        ++shade_;
        layers_->step();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromHsv((shade_ * 47) % 360, 200, 90 + (shade_ % 5) * 20));
    }

  private:
    kit::StillLayers* layers_;
    int shade_ = 0;
};

// A window with a backdrop, and over it a holder that does not paint, holding one card.
struct CardWindow {
    QWidget window;
    ShiftingBackdrop* backdrop;
    QWidget* holder;
    SmartCareTaskCard* card;

    CardWindow(const AnyScannerModulePtr& module, SmartCareCardRole role,
               SmartCareCardPhase phase) {
        window.resize(620, 380);
        backdrop = new ShiftingBackdrop(&window);
        backdrop->setGeometry(window.rect());
        holder = new QWidget(&window);
        holder->setGeometry(20, 20, 560, 330);
        card = new SmartCareTaskCard(
            module, [] {}, holder);
        card->setGeometry(10, 10, 540, 310);
        card->update(role, phase, "/home/user/Library/Caches/com.example.app");
        window.show();
        testing::settle();
        backdrop->step();
    }
    // Frames until the card has drawn `count` of them.
    void frames(int count) {
        const std::uint64_t until = card->framesDrawn() + static_cast<std::uint64_t>(count);
        for (int i = 0; i < 600 && card->framesDrawn() < until; ++i) {
            kit::FrameClock::shared().advance(std::max(card->frameInterval(), 1.0 / 60));
            QApplication::processEvents();
        }
        ASSERT_GE(card->framesDrawn(), until);
    }
    // How far what the window shows is from the whole window painted afresh into a picture.
    // Below a pixel ratio of 1 Qt paints a picture of the window otherwise than the window
    // itself: there, from the whole window painted again.
    int shownFromFresh() {
        const QImage shown = shownPicture(window);
        if (window.devicePixelRatioF() >= 1) {
            return largestChannelDifference(shown, paintedPicture(window));
        }
        window.repaint();
        return largestChannelDifference(shown, shownPicture(window));
    }
};

// What the window shows, as the backing store holds it, among the artifacts.
void saveShown(QWidget& window, const std::string& name) {
    const auto folder = std::filesystem::path(BRIVANE_TEST_ARTIFACTS);
    std::filesystem::create_directories(folder);
    shownPicture(window).save(
        QString::fromStdString((folder / ("smartcare_" + name + ".png")).string()));
}

class SmartCareCardWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::application();
        kit::FrameClock::shared().freeze(1000);
        rig_.scriptFindings();
        rig_.scanToReview();
    }
    void TearDown() override { kit::FrameClock::shared().unfreeze(); }

    testing::ScannerRig rig_;
};

struct Arrangement {
    std::string what;
    std::function<void(CardWindow&)> change;
    // Whether the card lies in the still layers' pictures; else its holder is painted live,
    // as the Smart Care page is, for the halo a resting card screens onto what lies below.
    bool pictured = false;
};

TEST_F(SmartCareCardWindowTest, EachFrameShowsWhatAFreshPaintOfTheWindowWould) {
    const std::vector<Arrangement> arrangements = {
        {"nothing around it changes", [](CardWindow&) {}},
        // The card keeps its place and size; the holder now clips most of it away.
        {"its holder shrinks", [](CardWindow& w) { w.holder->resize(260, 140); }},
        {"a sibling is laid over it",
         [](CardWindow& w) {
             auto* over = new QWidget(w.holder);
             over->setAutoFillBackground(true);
             over->setGeometry(100, 60, 200, 120);
             over->show();
         }},
        {"its holder is drawn through an effect",
         [](CardWindow& w) {
             auto* fade = new QGraphicsOpacityEffect(w.holder);
             fade->setOpacity(0.5);
             w.holder->setGraphicsEffect(fade);
         }},
        {"it moves", [](CardWindow& w) { w.card->move(13, 17); }},
        {"the still layers step",
         [](CardWindow& w) {
             w.backdrop->step();
             w.backdrop->step();
         }},
        {"the still layers step, the card in their pictures",
         [](CardWindow& w) {
             w.backdrop->step();
             w.backdrop->step();
         },
         true},
    };
    const struct {
        const char* name;
        SmartCareCardRole role;
        SmartCareCardPhase phase;
    } cards[] = {
        {"running", SmartCareCardRole::hero, SmartCareCardPhase::active},
        {"resting", SmartCareCardRole::wide, SmartCareCardPhase::review},
    };
    for (const auto& kind : cards) {
        for (const Arrangement& row : arrangements) {
            // A resting card's halo screens onto what lies below it: it is never pictured.
            if (row.pictured && kind.phase == SmartCareCardPhase::review) {
                continue;
            }
            const std::string name = std::string(kind.name) + ", " + row.what;
            CardWindow w(rig_.module("junk"), kind.role, kind.phase);
            if (!row.pictured) {
                kit::StillLayers::paintLive(w.holder);
            }
            w.frames(2);
            w.backdrop->step();
            // Over a backdrop mostly painted live, a step is painted a turn later.
            QApplication::processEvents();
            ASSERT_LE(w.shownFromFresh(), kRounding) << name << ", before";
            row.change(w);
            QApplication::processEvents();
            for (int i = 0; i < 5; ++i) {
                w.frames(1);
                EXPECT_LE(w.shownFromFresh(), kRounding) << name << ", frame " << i;
            }
            if (row.what == "its holder shrinks") {
                saveShown(w.window, std::string("card_window_") + kind.name + "_holder_shrunk");
            }
        }
    }
}

}  // namespace
}  // namespace brivane::smartcare::ui
