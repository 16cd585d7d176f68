// Where a result card (review, done, skipped) puts its texts, its View button and its
// picture, in the card's points: the name at the top after the checkbox's slot, the result
// and status lines at the bottom left, the View button at the bottom right, and the picture
// where the design places it unless a text would then lie under it; then it takes the band
// between the name and the lines, at the right, as large as the band allows. No text runs
// under the button or the picture.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <functional>

namespace brivane::smartcare::ui {

// What the texts and the design ask for, measured.
struct ResultCardMeasures {
    QSizeF card;
    double nameLineHeight = 0;  // one line of the name's font
    double nameWidth = 0;       // widest line of the name, wrapped to the room the design gives
    double nameHeight = 0;      // its lines
    double resultWidth = 0;     // the result line as drawn, its widest line
    double footerHeight = 0;    // the result and status lines with their gap
    double statusWidth = 0;
    QSizeF viewButton;       // empty without one
    double pictureSize = 0;  // the design's side of the picture
    QPointF pictureCentre;   // where the design centres it, at rest
    double bobReach = 0;     // how far it moves up and down from there
};

struct ResultCardLayout {
    QRectF nameBox;     // up to two lines
    QRectF footerBox;   // the result and status lines, from the bottom up
    QRectF viewButton;  // empty without one
    // What the name's lines and the footer's cover, as wide as they are drawn.
    QRectF nameArea;
    QRectF footerArea;
    double pictureSize = 0;
    QPointF pictureCentre;      // at rest
    bool pictureMoved = false;  // out of the design's place, into the band
    // The picture at rest.
    QRectF pictureArea() const;
};

inline constexpr double kResultCardPadding = 18;
// The name begins after the checkbox's slot of 18 and a gap of 8.
inline constexpr double kResultNameLeft = kResultCardPadding + 18 + 8;
inline constexpr double kResultButtonGap = 8;
inline constexpr double kResultPictureGap = 6;

// The room the name may take before the picture is placed: two lines to the right padding.
double resultNameRoom(double cardWidth);
// The room the result and status lines may take: the whole width but the button's.
double resultFooterRoom(double cardWidth, QSizeF viewButton);

ResultCardLayout resultCardLayout(const ResultCardMeasures& m);

// A card finished while the scan goes on (completed): its name after the dot, then the
// result and status lines, in one column from the top left; the picture where the design
// places it. Where the column at the card's whole width would run under the picture, it
// ends before the picture instead, unless that leaves it too narrow to read; then it keeps
// the whole width and ends above the picture. Its texts wrap, shrink or are cut to the room
// (the card's tooltip holds what was cut).
struct CompletedCardLayout {
    // The room the texts may take; its height is theirs, or, above the picture, all the
    // height there is.
    QRectF column;
    bool narrowed = false;
    bool abovePicture = false;
};

inline constexpr double kCompletedCardPadding = 18;
// The narrowest column beside the picture.
inline constexpr double kCompletedMinimumColumn = 140;

// `picture` is the picture's square at rest, widened by how far it moves; `columnHeight`
// gives the column's height when its texts may take a width.
CompletedCardLayout completedCardLayout(QSizeF card, const QRectF& picture,
                                        const std::function<double(double width)>& columnHeight);

}  // namespace brivane::smartcare::ui
