// The Full Disk Access guide and banner. The guide is a card over the page: a pulsing
// lock, what is needed and why, three steps, a button that opens the system's settings
// pane and a recheck link; its close button and the recheck go to the presenter. The
// banner is a slim warning strip for result screens, shown while access is missing (or
// always, with the launch switch that forces it).
#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <functional>

#include "platform/core/signal.h"

namespace brivane {
class PermissionManager;
}

namespace brivane::kit {
class AnimatedValue;
}

namespace brivane::shell::ui {

class PermissionGuideView final : public QWidget {
    Q_OBJECT
  public:
    PermissionGuideView(PermissionManager& permissions, std::function<void()> onRecheck,
                        QWidget* parent = nullptr);

    bool isPulsing() const { return pulsing_; }
    QAbstractButton* openSettingsButton() const { return openSettings_; }
    QAbstractButton* recheckButton() const { return recheck_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    class PulsingLock;
    PulsingLock* lock_;
    bool pulsing_ = false;
    QAbstractButton* openSettings_;
    QAbstractButton* recheck_;
};

// The guide on its card with the close button; the presenter lays it over a backdrop.
class PermissionGuideOverlay final : public QWidget {
    Q_OBJECT
  public:
    PermissionGuideOverlay(PermissionManager& permissions, std::function<void()> onClose,
                           std::function<void()> onRecheck, QWidget* parent = nullptr);

    PermissionGuideView* guide() const { return guide_; }
    QAbstractButton* closeButton() const { return close_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    PermissionGuideView* guide_;
    QAbstractButton* close_;
};

class FullDiskAccessBanner final : public QWidget {
    Q_OBJECT
  public:
    // `forced`: the banner switch, read once by the caller (isFullDiskAccessBannerForced).
    FullDiskAccessBanner(PermissionManager& permissions, bool forced, QWidget* parent = nullptr);

    bool isStripShown() const;
    QAbstractButton* grantButton() const { return grant_; }
    QAbstractButton* recheckButton() const { return recheck_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void follow();

    PermissionManager& permissions_;
    bool forced_;
    QWidget* strip_;
    QAbstractButton* grant_;
    QAbstractButton* recheck_;
    platform::ScopedConnection accessChanges_;
};

}  // namespace brivane::shell::ui
