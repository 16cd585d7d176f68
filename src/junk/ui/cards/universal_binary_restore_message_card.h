// The outcome of a restore or backup delete from the recovery card: a title by the kind
// of outcome over the view model's sentence, with Close and Rescan.
#pragma once

#include <functional>

#include "junk/ui/cards/junk_file_removal_cards.h"

namespace brivane::junk::ui {

class UniversalBinaryRestoreMessageCard : public JunkCardContent {
    Q_OBJECT
  public:
    // A dry run's restore or delete changed nothing, and its title says so.
    UniversalBinaryRestoreMessageCard(UniversalBinaryRestoreMessageKind kind,
                                      const QString& message, bool dryRun,
                                      std::function<void()> onClose, std::function<void()> onRescan,
                                      QWidget* parent = nullptr);
};

}  // namespace brivane::junk::ui
