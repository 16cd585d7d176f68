// The two buttonless cards of universal-binary work: the thinning's progress with its bar
// and counter, and the progress of restoring or deleting kept backups with a spinner only.
#pragma once

#include "junk/ui/cards/junk_file_removal_cards.h"

namespace brivane::junk::ui {

class UniversalBinaryRemovalProgressCard : public JunkCardContent {
    Q_OBJECT
  public:
    UniversalBinaryRemovalProgressCard(int total, int completed, const QString& activeName,
                                       QWidget* parent = nullptr);
};

// The three texts come ready-made from the presenter.
class UniversalBinaryBackupOperationProgressCard : public JunkCardContent {
    Q_OBJECT
  public:
    UniversalBinaryBackupOperationProgressCard(const QString& title, const QString& activeName,
                                               const QString& detail, QWidget* parent = nullptr);
};

}  // namespace brivane::junk::ui
