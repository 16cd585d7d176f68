// The report of a finished thinning: processed and failed counts, the bytes released in
// the apps, what became of the backups, and the first failure; a dry run says that nothing
// changed.
#pragma once

#include <functional>

#include "junk/ui/cards/junk_file_removal_cards.h"
#include "platform/text/local_date_format.h"

namespace brivane::junk::ui {

class UniversalBinaryRemovalResultCard : public JunkCardContent {
    Q_OBJECT
  public:
    // Close leads (also Return and Escape), Rescan trails.
    UniversalBinaryRemovalResultCard(const UniversalBinaryRemovalReport& report, bool dryRun,
                                     std::function<void()> onClose, std::function<void()> onRescan,
                                     QWidget* parent = nullptr,
                                     const platform::DateFormatSettings& dateSettings = {});
};

}  // namespace brivane::junk::ui
