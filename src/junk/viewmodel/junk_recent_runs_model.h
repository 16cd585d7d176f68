// The recent removal runs as rows for the history panel: origin, status word, summary
// and the recorded time, one run a row, newest first.
#pragma once

#include "junk/model/junk_removal_run_digest.h"
#include "platform/observe/list_model.h"

namespace brivane {

class JunkRecentRunsModel final : public platform::ListModel<JunkRemovalRunDigest> {
  public:
    enum Column { origin, status, summary, recordedAt, columnCountValue };

    int columnCount() const override { return columnCountValue; }

  protected:
    platform::RowCell describe(const JunkRemovalRunDigest& run, int column) const override;
};

}  // namespace brivane
