/*
 * Fills the name or detail cell of a kept backup, leaving it empty for other columns.
 */
#include "junk/viewmodel/junk_recovery_receipts_model.h"

#include "junk/viewmodel/junk_removal_card_texts.h"

namespace brivane {

platform::RowCell JunkRecoveryReceiptsModel::describe(const UniversalBinaryThinningReceipt& receipt,
                                                      int column) const {
    platform::RowCell cell;
    switch (column) {
        case name:
            cell.text = recoveryRowNameLine(receipt);
            break;
        case detail:
            // The clock is read at each call, so a receipt can turn expired without the rows
            // changing.
            cell.text =
                recoveryRowDetailLine(receipt, now_ ? now_() : std::chrono::system_clock::now());
            break;
        default:
            break;
    }
    return cell;
}

}  // namespace brivane
