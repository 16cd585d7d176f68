// What the clutter manager's row delegates share: where a click lands, the check box of
// the manager's look, the row under an index, and the repaints of rows waiting on icons.
#pragma once

#include <QListView>
#include <QPainter>
#include <QRectF>

#include "clutter/ui/clutter_manager_rules.h"
#include "clutter/viewmodel/clutter_manager.h"
#include "platform/core/signal.h"

namespace brivane::clutter_ui {

// Where a click in a row lands.
enum class ClutterRowHit { none, checkbox, quickSelect, body };

void paintClutterCheckbox(QPainter& p, const QRectF& hit, const ClutterCheckbox& look,
                          bool selected);

// The row at `row`, or none past either end.
const ClutterItemRow* itemRowAt(ClutterItemRows& rows, int row);

void repaintLater(QListView* view);

// The file manager's icons arrive later; the rows that wait for one repaint.
platform::Connection watchIcons(QListView* view);

}  // namespace brivane::clutter_ui
