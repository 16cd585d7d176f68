// The one confirmation of a Remove that spans several removal kinds: per kind its count
// and bytes, how each kind goes, and the exact grand total.
#pragma once

#include <functional>

#include "junk/ui/cards/junk_file_removal_cards.h"
#include "junk/viewmodel/junk_removal_card_texts.h"

namespace brivane::junk::ui {

class JunkScopedRemovalConfirmationCard : public JunkCardContent {
    Q_OBJECT
  public:
    // Return gives Cancel: Remove deletes files for good and takes a click or Space.
    JunkScopedRemovalConfirmationCard(const JunkScopedRemovalRequest& request,
                                      std::function<void()> onCancel,
                                      std::function<void()> onConfirm, QWidget* parent = nullptr);
    // The bucket rows as shown, in order.
    int bucketCount() const { return bucketCount_; }

  private:
    int bucketCount_ = 0;
};

}  // namespace brivane::junk::ui
