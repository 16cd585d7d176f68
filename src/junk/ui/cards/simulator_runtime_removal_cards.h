// The cards of a simulator-runtime deletion: the confirmation with each runtime and its
// size, the progress with the runtime being handled, and the result with what was
// deleted, freed and left, also in a dry run.
#pragma once

#include <functional>
#include <vector>

#include "junk/ui/cards/junk_file_removal_cards.h"

namespace brivane::junk::ui {

class SimulatorRuntimeRemovalCard : public JunkCardContent {
    Q_OBJECT
  public:
    // Return gives Cancel: Delete removes the runtimes and takes a click or Space.
    SimulatorRuntimeRemovalCard(const std::vector<SimulatorRuntimeRemovalTarget>& targets,
                                std::function<void()> onCancel, std::function<void()> onConfirm,
                                QWidget* parent = nullptr);
    QWidget* list() const { return list_; }

  private:
    QWidget* list_ = nullptr;
};

class SimulatorRuntimeRemovalProgressCard : public JunkCardContent {
    Q_OBJECT
  public:
    SimulatorRuntimeRemovalProgressCard(int total, int completed, const QString& activeName,
                                        QWidget* parent = nullptr);
};

class SimulatorRuntimeRemovalResultCard : public JunkCardContent {
    Q_OBJECT
  public:
    // Rescan leads, Done (also Return and Escape) trails.
    SimulatorRuntimeRemovalResultCard(const SimulatorRuntimeRemovalReport& report, bool dryRun,
                                      std::function<void()> onClose, std::function<void()> onRescan,
                                      QWidget* parent = nullptr);
};

}  // namespace brivane::junk::ui
