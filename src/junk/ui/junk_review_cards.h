// The review page's category cards: the tall System Junk card with its illustration, the
// wide card with Check and Clean (the Trash), and the small card with Check only
// (Universal Binaries, Xcode Junk). Each is drawn on the junk glass card and redrawn from
// the values it is given; its buttons call back.
#pragma once

#include <cstdint>
#include <functional>
#include "junk/ui/junk_visual_kit.h"
#include "junk/viewmodel/junk_cleanup_vocabulary.h"
#include "junk/viewmodel/junk_review_texts.h"

class QLabel;

namespace brivane::kit {
class ParagraphLabel;
}

namespace brivane::junk::ui {

class JunkSystemCard : public JunkCleanupGlassCard {
    Q_OBJECT
  public:
    JunkSystemCard(std::function<void()> onCheck, std::function<void()> onClean,
                   QWidget* parent = nullptr);
    // The System Junk total and its number of selected items; Clean springs in while any
    // is selected.
    void setValues(std::int64_t bytes, int selectedCount);
    JunkButton* checkButton() const { return check_; }
    JunkButton* cleanButton() const { return clean_; }

  private:
    QLabel* title_;
    kit::ParagraphLabel* subtitle_;
    JunkButton* check_;
    JunkButton* clean_;
};

class JunkWideCard : public JunkCleanupGlassCard {
    Q_OBJECT
  public:
    // Without `onClean`, Clean does what Check does.
    JunkWideCard(JunkCleanupManagerCategory category, std::function<void()> onCheck,
                 std::function<void()> onClean, QWidget* parent = nullptr);
    // The selection's share of the Trash, for the Trash card's subtitle.
    void setValues(std::int64_t bytes, int itemCount, bool cleanEnabled,
                   JunkTrashShare selectedTrash = {});
    JunkButton* checkButton() const { return check_; }
    JunkButton* cleanButton() const { return clean_; }

  private:
    JunkCleanupManagerCategory category_;
    QLabel* title_;
    kit::ParagraphLabel* subtitle_;
    JunkButton* check_;
    JunkButton* clean_;
};

class JunkSmallCard : public JunkCleanupGlassCard {
    Q_OBJECT
  public:
    JunkSmallCard(JunkCleanupManagerCategory category, std::function<void()> onCheck,
                  QWidget* parent = nullptr);
    void setValues(std::int64_t bytes, int itemCount);
    JunkButton* checkButton() const { return check_; }

  private:
    JunkCleanupManagerCategory category_;
    QLabel* title_;
    QLabel* subtitle_;
    JunkButton* check_;
};

}  // namespace brivane::junk::ui
