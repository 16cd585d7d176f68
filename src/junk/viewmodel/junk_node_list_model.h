// The junk manager's node list as rows: one top-level node of the category in focus a
// row, in the order the manager lists them, each with its name and three-state check.
// Rows are replaced only when the listed nodes change; a selection change re-reads every
// row's check in place.
#pragma once

#include "platform/observe/list_model.h"
#include "scan/scan_node.h"

namespace brivane {

platform::RowCheckState rowCheckState(NodeSelectionState state);
// A node as one row: its name and its check, which the user may change.
platform::RowCell nodeRowCell(const ScanNode& node);

class JunkNodeListModel final : public platform::ListModel<ScanNodePtr> {
  public:
    // One reset when the nodes differ from the rows (by identity and order); nothing
    // otherwise.
    void show(const ScanNodeList& nodes);
    // Every row's check and sizes may have changed.
    void announceSelectionChange();
    // The row of a node, or -1.
    int positionOf(const ScanNode* node) const;

  protected:
    platform::RowCell describe(const ScanNodePtr& node, int column) const override;
    bool describesCheckable(const ScanNodePtr&, int) const override { return true; }
};

}  // namespace brivane
