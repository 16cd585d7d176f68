// The kept backups of thinned binaries: one row a receipt, each with Restore and a
// Permanently Delete that asks first in an inline banner, and a delete-all under the list.
// The list is an item view over the view model's receipt rows, so a long one costs only
// the rows in sight; its rows' buttons are painted, clicked, and reached by the keyboard
// on the list: Up and Down pick a row, Left and Right its button, Space presses it.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "app/kit/recovery_row_delegate.h"
#include "junk/ui/cards/junk_file_removal_cards.h"
#include "junk/viewmodel/junk_removal_card_texts.h"

namespace brivane {
class JunkRecoveryReceiptsModel;
}
namespace brivane::kit {
class RowItemModel;
}

namespace brivane::junk::ui {

// The red inline question before a permanent delete.
class UniversalBinaryPurgeConfirmationBanner : public QWidget {
    Q_OBJECT
  public:
    UniversalBinaryPurgeConfirmationBanner(const QString& title, const QString& message,
                                           const QString& confirmTitle,
                                           std::function<void()> onCancel,
                                           std::function<void()> onConfirm,
                                           QWidget* parent = nullptr);
    JunkButton* cancelButton() const { return cancel_; }
    JunkButton* confirmButton() const { return confirm_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    JunkButton* cancel_;
    JunkButton* confirm_;
};

class UniversalBinaryRecoveryList;

class UniversalBinaryRecoveryCard : public JunkCardContent {
    Q_OBJECT
  public:
    using Receipt = UniversalBinaryThinningReceipt;
    // `receipts` lists the rows (newest first) and must outlive the card. Return gives
    // Cancel: every other button here restores or deletes.
    UniversalBinaryRecoveryCard(JunkRecoveryReceiptsModel& receipts,
                                UniversalBinaryRestoreState restoreState,
                                std::function<void()> onClose,
                                std::function<void(const Receipt&)> onRestore,
                                std::function<void(const Receipt&)> onPurge,
                                std::function<void(std::vector<Receipt>)> onPurgeAll,
                                QWidget* parent = nullptr);
    ~UniversalBinaryRecoveryCard() override;

    // Follows the view model's operation without losing the open banner.
    void setRestoreState(UniversalBinaryRestoreState state);
    const UniversalBinaryRestoreState& restoreState() const { return restoreState_; }

    UniversalBinaryRecoveryList* list() const { return list_; }
    JunkButton* purgeAllButton() const { return purgeAll_; }
    UniversalBinaryPurgeConfirmationBanner* banner() const { return banner_; }
    const JunkRecoveryBanners& banners() const { return banners_; }
    // A row's Delete and Restore, as a click on them does.
    void pressDelete(int row);
    void pressRestore(int row);

  private:
    void syncBanner();
    void syncEnabled();
    std::vector<Receipt> allReceipts() const;

    JunkRecoveryReceiptsModel& receipts_;
    UniversalBinaryRestoreState restoreState_;
    std::function<void(const Receipt&)> onRestore_;
    std::function<void(const Receipt&)> onPurge_;
    std::function<void(std::vector<Receipt>)> onPurgeAll_;
    JunkRecoveryBanners banners_;
    kit::RowItemModel* items_ = nullptr;
    UniversalBinaryRecoveryList* list_ = nullptr;
    QWidget* empty_ = nullptr;
    QWidget* bannerSlot_ = nullptr;
    UniversalBinaryPurgeConfirmationBanner* banner_ = nullptr;
    JunkButton* purgeAll_ = nullptr;
};

// One receipt's row as the list draws it: the app's name and the detail line at the leading
// edge, Delete and Restore at the trailing one, on a faint tile; a busy row's buttons are
// faded and take no press.
struct UniversalBinaryRecoveryRow {
    static kit::RecoveryRowLook look(UniversalBinaryRecoveryList* list);
};

// The receipts' rows, painted; tells a press on a row's button.
class UniversalBinaryRecoveryList : public kit::RecoveryRowList {
    Q_OBJECT
  public:
    static constexpr int kRowHeight = 62;
    static constexpr int kRowSpacing = 8;

    explicit UniversalBinaryRecoveryList(QWidget* parent = nullptr);
    void setFlags(std::function<JunkRecoveryRowFlags(int row)> flags);
    JunkRecoveryRowFlags flagsOf(int row) const;

  private:
    std::function<JunkRecoveryRowFlags(int)> flags_;
};

}  // namespace brivane::junk::ui
