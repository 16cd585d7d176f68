/*
 * Checks that a modal card's frame lights its top edge and that the spinner on it takes its phase
 * from the shared frame clock.
 */
#include "app/kit/modal_card_frame.h"

#include <gtest/gtest.h>

#include "app/kit/frame_clock.h"
#include "app/kit/spinner.h"
#include "kit_test_support.h"

namespace brivane::kit {
namespace {

TEST(ModalCardFrame, DrawsTheCardAndTheSpinnerTurnsOnTheFrameClock) {
    testing::application();
    FrameClock::shared().freeze(10.25);
    testing::Stage stage(QSize(360, 220));
    auto* frame = new ModalCardFrame(&stage);
    frame->setGeometry(40, 30, 280, 150);
    auto* spinner = new Spinner(frame);
    spinner->move(132, 67);
    stage.show();
    // Runs a frame without moving time, so the spinner picks up the frozen 10.25 and shows phase
    // 0.25; half a second later, 10.75 gives 0.75.
    FrameClock::shared().advance(0);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(spinner->phase(), 0.25);
    FrameClock::shared().advance(0.5);
    EXPECT_DOUBLE_EQ(spinner->phase(), 0.75);
    const QImage image = testing::picture(stage);
    testing::saveArtifact(image, "kit_modal_card_frame");
    // The hairline lights the card's top edge; the stage around it stays as it was.
    EXPECT_GT(testing::brightness(testing::colorAt(image, QPointF(180, 30))),
              testing::brightness(testing::colorAt(image, QPointF(180, 20))));
    // The clock is shared, so it must run again for later tests.
    FrameClock::shared().unfreeze();
}

}  // namespace
}  // namespace brivane::kit
