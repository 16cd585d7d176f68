// The kept backups of thinned binaries as rows for the recovery list: the name line and
// the detail line, one receipt a row, in the view model's order (newest first).
#pragma once

#include <chrono>
#include <functional>

#include "junk/binaries/universal_binary_thinning_receipt.h"
#include "platform/observe/list_model.h"

namespace brivane {

class JunkRecoveryReceiptsModel final : public platform::ListModel<UniversalBinaryThinningReceipt> {
  public:
    enum Column { name, detail, columnCountValue };

    // The detail line says whether the final removal has passed, so it reads the clock.
    explicit JunkRecoveryReceiptsModel(
        std::function<std::chrono::system_clock::time_point()> now = {})
        : now_(std::move(now)) {}

    int columnCount() const override { return columnCountValue; }

  protected:
    platform::RowCell describe(const UniversalBinaryThinningReceipt& receipt,
                               int column) const override;

  private:
    std::function<std::chrono::system_clock::time_point()> now_;
};

}  // namespace brivane
