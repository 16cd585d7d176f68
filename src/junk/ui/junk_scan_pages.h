// The junk pages before there are results: the landing page, the shell's feature layout
// filled with the junk module's texts, and the scanning page with its floating hero
// picture, title and the path the scan visits. Both pictures are linked under
// "junkHeroIcon", so the picture glides from one to the other when a scan starts.
#pragma once

#include <QPointer>

#include "junk/ui/junk_page.h"

class QLabel;

namespace brivane::shell::ui {
class HeroLinkRegistry;
}

namespace brivane::junk::ui {

// The landing page: the shell's feature layout with the junk module's picture, title,
// subtitle and capabilities. Its picture is the source of its link in `links` (may be
// null).
class JunkCleanupLandingView : public JunkPage {
    Q_OBJECT
  public:
    explicit JunkCleanupLandingView(shell::ui::HeroLinkRegistry* links, QWidget* parent = nullptr);
};

// The floating hero picture: the junk artwork in its green shadow, moved by the frame
// clock; its widget stays in place, so a link flies to where it rests.
class JunkScanningHero : public QWidget {
    Q_OBJECT
  public:
    explicit JunkScanningHero(QWidget* parent = nullptr);
    double offsetY() const { return offsetY_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    double offsetY_ = 0;
};

class JunkCleanupScanningView : public JunkPage {
    Q_OBJECT
  public:
    // The picture becomes the target of its link in each registry given (either may be null).
    JunkCleanupScanningView(JunkPageContext context, shell::ui::HeroLinkRegistry* windowLinks,
                            shell::ui::HeroLinkRegistry* pageLinks, QWidget* parent = nullptr);
    void refresh(const std::optional<Animation>& animation) override;

    JunkScanningHero* hero() const { return hero_; }
    QLabel* pathLabel() const { return path_; }
    // The full text of the path line, before elision.
    const QString& pathText() const { return pathText_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void showPath();

    JunkPageContext context_;
    JunkScanningHero* hero_;
    QLabel* title_;
    QLabel* path_;
    QString pathText_;
};

}  // namespace brivane::junk::ui
