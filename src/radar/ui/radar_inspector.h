// The detail card of the particle in focus: its icon, title and subtitle; for a file or
// folder where it lies, what is known of it, the actions on it and a folder's largest
// children; for a category or the application its explanation; and its recommendation.
// Everything read from disk comes from the view model's loader, never while painting.
#pragma once

#include <QAbstractButton>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/kit/glass_card.h"
#include "platform/core/signal.h"
#include "radar/particle.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace brivane {
class ResidualRadarViewModel;
}

namespace brivane::radar::ui {

class RadarActionPill;
class RadarSymbolLine;

// What the actions do outside the application; a test replaces them.
struct RadarItemActions {
    // Shows the item selected in the file manager.
    std::function<void(const std::string& path)> reveal;
    // Hands a file URL to the desktop; off the main thread.
    std::function<void(const std::string& url)> openURL;
    static RadarItemActions desktop();
};

// Open never runs a program: those are shown in the file manager instead.
void openRadarItem(const std::string& path, const RadarItemActions& actions);
// The absolute path on the clipboard, replacing what it held.
void copyRadarItemPath(const std::string& path);

// A glass card around a scroll area, so a tall card scrolls inside its frame.
class RadarInspector : public kit::GlassCard {
    Q_OBJECT
  public:
    RadarInspector(std::shared_ptr<ResidualRadarViewModel> model, RadarItemActions actions,
                   QWidget* parent = nullptr);
    ~RadarInspector() override;

    // Rebuilds the card for this particle (also when only what is known of it changed).
    void showParticle(const Particle& particle);
    const Particle& particle() const { return particle_; }
    // As tall as the card, so the panel gives it no more room than it needs.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    // The section titles in order, as shown.
    std::vector<std::string> sectionTitles() const;
    // The Info rows' labels and values, as shown.
    std::vector<std::pair<std::string, std::string>> infoRows() const;
    // The Contents rows' names, and the notes shown under them.
    std::vector<std::string> contentsNames() const;
    QLabel* contentsNote() const { return contentsNote_; }
    QLabel* locationLabel() const { return location_; }
    QAbstractButton* copyLocationButton() const { return copyLocation_; }
    RadarActionPill* showInFinderButton() const { return reveal_; }
    RadarActionPill* openButton() const { return open_; }
    RadarActionPill* copyPathButton() const { return copyPath_; }
    RadarActionPill* moveToTrashButton() const { return trash_; }
    RadarSymbolLine* actionNotice() const { return notice_; }

  private:
    void rebuild();
    void addHeader(QVBoxLayout* column);
    void addDivider(QVBoxLayout* column);
    QLabel* addSectionTitle(QVBoxLayout* column, const std::string& title);
    void addLocation(QVBoxLayout* column, const platform::FileURL& url);
    void addInfo(QVBoxLayout* column);
    void addActions(QVBoxLayout* column, const platform::FileURL& url);
    void addContents(QVBoxLayout* column);
    void addExplanation(QVBoxLayout* column, const std::string& text);
    void addRecommendation(QVBoxLayout* column);

    std::shared_ptr<ResidualRadarViewModel> model_;
    RadarItemActions actions_;
    Particle particle_;
    QScrollArea* scroll_;
    QWidget* content_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QLabel* location_ = nullptr;
    QAbstractButton* copyLocation_ = nullptr;
    QLabel* contentsNote_ = nullptr;
    RadarActionPill* reveal_ = nullptr;
    RadarActionPill* open_ = nullptr;
    RadarActionPill* copyPath_ = nullptr;
    RadarActionPill* trash_ = nullptr;
    RadarSymbolLine* notice_ = nullptr;
    std::vector<QLabel*> sectionTitles_;
    std::vector<std::pair<QLabel*, QLabel*>> infoRows_;
    std::vector<std::string> contentsNames_;
    std::vector<platform::ScopedConnection> connections_;
};

}  // namespace brivane::radar::ui
