// The matched pictures of the window: a feature's landing illustration on the dashboard
// and its picture on the feature's scanning page carry the same identity in the same
// namespace. When the window leaves the dashboard for that page inside an animation, the
// picture flies from its landing place to its place on the new page.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <map>
#include <utility>

#include "app/core/animation.h"
#include "app/shell/dashboard_pages.h"

namespace brivane::shell::ui {

class HeroLinkRegistry final : public QObject {
    Q_OBJECT
  public:
    using Key = std::pair<HeroNamespace, QString>;

    explicit HeroLinkRegistry(QObject* parent = nullptr) : QObject(parent) {}

    // The dashboard's illustration (the source) and the scanning page's picture (the
    // target) of one identity; a later widget replaces an earlier one.
    void setSource(HeroNamespace space, const QString& id, QWidget* widget);
    void setTarget(HeroNamespace space, const QString& id, QWidget* widget);
    QWidget* source(HeroNamespace space, const QString& id) const;
    QWidget* target(HeroNamespace space, const QString& id) const;

    // Flies the source's picture over `host` from where the source is now to where the
    // target is, by the animation; false when either is missing or hidden.
    bool fly(HeroNamespace space, const QString& id, QWidget* host, const Animation& animation);
    // The picture in flight, while one flies.
    QWidget* flight() const { return flight_; }

  private:
    std::map<Key, QPointer<QWidget>> sources_;
    std::map<Key, QPointer<QWidget>> targets_;
    QPointer<QWidget> flight_;
};

}  // namespace brivane::shell::ui
