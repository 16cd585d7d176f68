// The confirmation before universal binaries are thinned: what happens to each binary,
// how many apps and binaries and how many bytes, and how long the original's backup is
// kept, chosen on three tiles; the chosen retention goes to the confirm action.
#pragma once

#include <QAbstractButton>
#include <array>
#include <functional>
#include <vector>

#include "junk/ui/cards/junk_file_removal_cards.h"
#include "junk/viewmodel/junk_removal_card_texts.h"

class QVBoxLayout;

namespace brivane::junk::ui {

// One retention as a plain tile: its title over its description (two lines at most), green
// when chosen.
class UniversalBinaryRetentionTile : public QAbstractButton {
    Q_OBJECT
  public:
    UniversalBinaryRetentionTile(UniversalBinaryBackupRetention retention, QWidget* parent);
    UniversalBinaryBackupRetention retention() const { return retention_; }
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    UniversalBinaryBackupRetention retention_;
    bool selected_ = false;
    QString title_;
    QString detail_;
};

class UniversalBinarySafeRemovalCard : public JunkCardContent {
    Q_OBJECT
  public:
    using Clock = std::function<JunkWallTime()>;
    // The expiry preview reads `now` at each change of the retention and while the card
    // shows, so a card left open moves its date on. Return gives Cancel: the thinning
    // takes a click or Space.
    UniversalBinarySafeRemovalCard(const std::vector<UniversalBinaryRemovalTarget>& targets,
                                   Clock now, std::function<void()> onCancel,
                                   std::function<void(UniversalBinaryBackupRetention)> onConfirm,
                                   QWidget* parent = nullptr,
                                   platform::DateFormatSettings dateSettings = {});

    UniversalBinaryBackupRetention retention() const { return retention_; }
    void setRetention(UniversalBinaryBackupRetention retention);
    UniversalBinaryRetentionTile* tile(UniversalBinaryBackupRetention retention) const;
    // The first safety line's sentence as shown.
    QString retentionSentence() const;

  private:
    void refreshLines();

    Clock now_;
    platform::DateFormatSettings dateSettings_;
    UniversalBinaryBackupRetention retention_ = UniversalBinaryBackupRetention::keepSevenDays;
    QWidget* lines_ = nullptr;
    QVBoxLayout* linesLayout_ = nullptr;
    QString sentence_;
    std::array<UniversalBinaryRetentionTile*, 3> tiles_{};
};

}  // namespace brivane::junk::ui
