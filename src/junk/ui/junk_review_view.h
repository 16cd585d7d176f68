// The review page: Restart at the top, the headline over the optional "Scan stopped",
// the note of folders the scan could not read and View All, and the four category cards laid out in
// the card area by the card block's geometry. It keeps nothing of its own: every refresh re-reads
// the view model.
#pragma once

#include <QAbstractButton>
#include <string>

#include "junk/ui/junk_page.h"

class QLabel;

namespace brivane::kit {
class ParagraphLabel;
}

namespace brivane::junk::ui {

class JunkButton;
class JunkSmallCard;
class JunkSystemCard;
class JunkWideCard;

// A plain button without chrome: a symbol and a text.
class JunkPlainButton : public QAbstractButton {
    Q_OBJECT
  public:
    JunkPlainButton(std::string symbol, const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::string symbol_;
};

class JunkCleanupReviewView : public JunkPage {
    Q_OBJECT
  public:
    explicit JunkCleanupReviewView(JunkPageContext context, QWidget* parent = nullptr);
    void refresh(const std::optional<Animation>& animation) override;

    JunkPlainButton* restartButton() const { return restart_; }
    JunkButton* viewAllButton() const { return viewAll_; }
    kit::ParagraphLabel* headline() const { return headline_; }
    QLabel* subtitle() const { return subtitle_; }
    // What the scan could not read; hidden when it read everything.
    kit::ParagraphLabel* unreadNote() const { return unreadNote_; }
    JunkSystemCard* systemCard() const { return system_; }
    JunkWideCard* trashCard() const { return trash_; }
    JunkSmallCard* binariesCard() const { return binaries_; }
    JunkSmallCard* xcodeCard() const { return xcode_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    class CardArea;

    JunkPageContext context_;
    JunkPlainButton* restart_;
    kit::ParagraphLabel* headline_;
    QLabel* subtitle_;
    kit::ParagraphLabel* unreadNote_;
    JunkButton* viewAll_;
    JunkSystemCard* system_;
    JunkWideCard* trash_;
    JunkSmallCard* binaries_;
    JunkSmallCard* xcode_;
};

}  // namespace brivane::junk::ui
