/*
 * Works out where a card's texts, button and picture go, as pure arithmetic on sizes measured
 * beforehand, with no state kept between calls. The two layouts give way in opposite directions. A
 * result card fixes its texts and button first and then moves or shrinks the picture. A completed
 * card leaves the picture alone and reshapes the text column around it, asking its callback for
 * the height at each width it tries.
 */
#include "smartcare/ui/smart_care_card_geometry.h"

#include <algorithm>

namespace brivane::smartcare::ui {

QRectF ResultCardLayout::pictureArea() const {
    const double half = pictureSize / 2;
    return {pictureCentre.x() - half, pictureCentre.y() - half, pictureSize, pictureSize};
}

double resultNameRoom(double cardWidth) {
    return std::max(0.0, cardWidth - kResultNameLeft - kResultCardPadding);
}

// A 200 point card with a 60 point button leaves 200 - 36 - 68 = 96.
double resultFooterRoom(double cardWidth, QSizeF viewButton) {
    const double button = viewButton.isEmpty() ? 0 : viewButton.width() + kResultButtonGap;
    return std::max(0.0, cardWidth - 2 * kResultCardPadding - button);
}

ResultCardLayout resultCardLayout(const ResultCardMeasures& m) {
    const double W = m.card.width();
    const double H = m.card.height();
    const double p = kResultCardPadding;
    ResultCardLayout layout;
    // The name's first line is centred on the checkbox's slot.
    layout.nameBox =
        QRectF(kResultNameLeft, p + 9 - m.nameLineHeight / 2, resultNameRoom(W), m.nameHeight);
    if (!m.viewButton.isEmpty()) {
        layout.viewButton = QRectF(
            QPointF(W - p - m.viewButton.width(), H - p - m.viewButton.height()), m.viewButton);
    }
    const double footerRoom = resultFooterRoom(W, m.viewButton);
    layout.footerBox = QRectF(p, H - p - m.footerHeight, footerRoom, m.footerHeight);
    // What the texts cover: the name's lines and the footer's, as wide as drawn.
    const QRectF name(layout.nameBox.topLeft(),
                      QSizeF(std::min(m.nameWidth, layout.nameBox.width()), m.nameHeight));
    // The picture is tested against the drawn width, not the whole box, so it may stand in room
    // that short lines leave free.
    const double footerWidth = std::min(footerRoom, std::max(m.resultWidth, m.statusWidth));
    const QRectF footer(layout.footerBox.topLeft(), QSizeF(footerWidth, m.footerHeight));
    layout.nameArea = name;
    layout.footerArea = footer;
    const double S = m.pictureSize;
    // Taller than the picture by the bob on both sides, so a text that is clear at rest stays
    // clear throughout the movement.
    const QRectF designed(m.pictureCentre.x() - S / 2, m.pictureCentre.y() - S / 2 - m.bobReach, S,
                          S + 2 * m.bobReach);
    // The checkbox's slot, or the done phase's symbol in it.
    const QRectF slot(p, p, 18, 18);
    // Rectangles that only touch, or have no width or height, don't intersect, so an empty text
    // never displaces the picture.
    const auto clear = [&](const QRectF& area) {
        return !area.intersects(name) && !area.intersects(footer) && !area.intersects(slot) &&
               (layout.viewButton.isEmpty() || !area.intersects(layout.viewButton));
    };
    layout.pictureSize = S;
    layout.pictureCentre = m.pictureCentre;
    if (S <= 0 || clear(designed)) {
        return layout;
    }
    // The band between the name and the lines, at the right.
    const double top = std::max(p + 18, name.bottom()) + kResultPictureGap;
    const double bottom =
        std::min(footer.top(), layout.viewButton.isEmpty() ? H - p : layout.viewButton.top()) -
        kResultPictureGap;
    // With the name ending at 60, the footer starting at 104 above the button's top and a bob of
    // 4, the band runs from 66 to 98 and a 60 point picture shrinks to 32 - 8 = 24. Without room
    // it becomes 0, still marked as moved.
    const double fitted = std::clamp(std::min(S, bottom - top - 2 * m.bobReach), 0.0, W - 2 * p);
    layout.pictureSize = fitted;
    layout.pictureCentre = QPointF(W - p - fitted / 2, (top + bottom) / 2);
    layout.pictureMoved = true;
    return layout;
}

CompletedCardLayout completedCardLayout(QSizeF card, const QRectF& picture,
                                        const std::function<double(double width)>& columnHeight) {
    const double p = kCompletedCardPadding;
    const double whole = std::max(0.0, card.width() - 2 * p);
    CompletedCardLayout layout;
    layout.column = QRectF(p, p, whole, columnHeight(whole));
    if (picture.isEmpty() || !layout.column.intersects(picture)) {
        return layout;
    }
    // With the picture's left edge at 190 the column gets 166 and is narrowed; at 150 it would get
    // 126, under the minimum, so on a 300 point card it keeps its 264 and ends above the picture.
    const double beside = picture.left() - kResultPictureGap - p;
    if (beside >= std::min(kCompletedMinimumColumn, whole)) {
        // The height is asked for again because narrower texts may wrap onto more lines.
        layout.column =
            QRectF(p, p, std::min(beside, whole), columnHeight(std::min(beside, whole)));
        layout.narrowed = true;
        return layout;
    }
    layout.column = QRectF(p, p, whole, std::max(0.0, picture.top() - kResultPictureGap - p));
    layout.abovePicture = true;
    return layout;
}

}  // namespace brivane::smartcare::ui
