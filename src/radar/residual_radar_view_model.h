// The state behind the Residual Radar page: the drop of one application bundle, the
// four-stage scan of everything it keeps on disk (its metadata, the leftover fetchers,
// the particle graph, the starting layout), the counters of what was found, and the move
// of the recommended resources to the Trash, asked first and run off the main thread.
// Main thread only; made through make() so its work can hold it weakly.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

#include "applications/model/application_model.h"
#include "platform/core/file_url.h"
#include "platform/core/signal.h"
#include "platform/core/uuid.h"
#include "platform/dispatch/scheduler.h"
#include "platform/fs/trash.h"
#include "platform/observe/list_model.h"
#include "radar/force_layout.h"
#include "radar/particle.h"
#include "radar/particle_build.h"
#include "radar/radar_inspector_details.h"

namespace brivane {

struct RadarState {
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    struct Scanning {
        std::string message;
        bool operator==(const Scanning&) const = default;
    };
    struct Failed {
        std::string message;
        bool operator==(const Failed&) const = default;
    };
    struct Review {
        bool operator==(const Review&) const = default;
    };
    std::variant<Idle, Scanning, Failed, Review> value;

    static RadarState idle() { return {Idle{}}; }
    static RadarState scanning(std::string message) { return {Scanning{std::move(message)}}; }
    static RadarState failed(std::string message) { return {Failed{std::move(message)}}; }
    static RadarState review() { return {Review{}}; }
    template <class Case>
    bool is() const {
        return std::holds_alternative<Case>(value);
    }
    bool operator==(const RadarState&) const = default;
};

// What the user is asked before anything moves.
struct RadarTrashConfirmation {
    std::int64_t count = 0;
    std::int64_t bytes = 0;

    // "Move 2 items (4 KB) to the Trash?"
    std::string question() const;
    bool operator==(const RadarTrashConfirmation&) const = default;
};

struct RadarTrashProgress {
    std::int64_t total = 0;
    std::int64_t processed = 0;
    std::string currentName;
    bool operator==(const RadarTrashProgress&) const = default;
};

struct RadarTrashFailure {
    platform::FileURL url;
    std::string reason;
    bool operator==(const RadarTrashFailure&) const = default;
};

// What the last clean could not move, as rows the side panel shows: the item and why.
class RadarTrashFailureList final : public platform::ListModel<RadarTrashFailure> {
  public:
    enum Column { nameColumn = 0, reasonColumn = 1 };
    int columnCount() const override { return 2; }

  protected:
    platform::RowCell describe(const RadarTrashFailure& failure, int column) const override;
};

class ResidualRadarViewModel : public std::enable_shared_from_this<ResidualRadarViewModel> {
  public:
    enum class Property {
        state,
        system,
        iconCache,
        selectedID,
        hoveredID,
        droppedApp,
        showEdgeLabels,
        counters,
        lastCleanedCount,
        trashConfirmation,
        trashProgress,
        trashFailures,
        trashNotice,
        singleTrash,
    };

    // Why one item's Move to Trash is not offered.
    enum class SingleTrashBlock {
        none,
        requiresAuthorization,  // needs an administrator
        applicationItem,        // the bundle, something in it, or a registration
    };

    // Every stage and outside check, replaceable by a test. Empty members get the
    // product's behaviour.
    struct Dependencies {
        std::shared_ptr<platform::Scheduler> scheduler;
        // Stage 1: the bundle's model; none when it cannot be identified.
        std::function<std::optional<ApplicationModel>(const platform::FileURL& bundle)>
            readApplication;
        // Stage 2: the model with its resources found and sized.
        std::function<ApplicationModel(const ApplicationModel&)> fetchResources;
        // Stage 3.
        std::function<ParticleBuild(const ApplicationModel&)> buildParticles;
        // Whether the application runs now; its files are then left alone.
        std::function<bool(const ApplicationModel&)> isApplicationRunning;
        // Whether the deletion guard refuses the entry (radarRemovalRefused).
        std::function<bool(const platform::FileURL&, bool isLink)> isProtectedFromRemoval;
        // Moves the entry, and only while it is still `expected` (platform::moveToTrash).
        std::function<platform::TrashResult(const std::string& path,
                                            const std::optional<platform::ExpectedEntry>& expected)>
            moveToTrash;
        // Seeds the layout's jitter; a fresh random seed when absent.
        std::optional<std::uint32_t> layoutSeed;
    };

    static constexpr double kLayoutWidth = 1000;
    static constexpr double kLayoutHeight = 640;

    static std::shared_ptr<ResidualRadarViewModel> make(Dependencies dependencies = {});
    ~ResidualRadarViewModel();

    platform::Signal<Property> changed;
    // After a clean, the new index to old index map of the particles that remain, so a
    // canvas can carry its running layout over (RadarMotionEngine::remap).
    platform::Signal<const std::vector<std::int64_t>&> graphPruned;

    const RadarState& state() const { return state_; }
    const ParticleSystem& system() const { return system_; }
    const RadarIconCache& iconCache() const { return iconCache_; }
    const std::optional<MotionState>& prebakedMotion() const { return prebakedMotion_; }
    const std::optional<platform::Uuid>& selectedID() const { return selectedID_; }
    void setSelectedID(std::optional<platform::Uuid> id);
    const std::optional<platform::Uuid>& hoveredID() const { return hoveredID_; }
    void setHoveredID(std::optional<platform::Uuid> id);
    const std::optional<std::string>& droppedAppName() const { return droppedAppName_; }
    const std::optional<RadarIcon>& droppedAppIcon() const { return droppedAppIcon_; }
    bool showEdgeLabels() const { return showEdgeLabels_; }
    void setShowEdgeLabels(bool show);

    std::int64_t fileCount() const { return fileCount_; }
    std::int64_t resourceCount() const { return resourceCount_; }
    std::int64_t categoryCount() const { return categoryCount_; }
    std::int64_t cleanCount() const { return cleanCount_; }
    std::int64_t reviewCount() const { return reviewCount_; }
    std::int64_t keepCount() const { return keepCount_; }
    std::int64_t totalBytes() const { return totalBytes_; }
    std::int64_t cleanableBytes() const { return cleanableBytes_; }
    std::int64_t lastCleanedCount() const { return lastCleanedCount_; }
    // Whether the last clean only pretended (the dry-run switch was on).
    bool lastCleanWasDryRun() const { return lastCleanWasDryRun_; }
    // What the clean would move now, counted as the counters change.
    std::int64_t cleanCandidateCount() const { return cleanCandidateCount_; }
    std::int64_t cleanCandidateBytes() const { return cleanCandidateBytes_; }

    const std::optional<RadarTrashConfirmation>& trashConfirmation() const {
        return trashConfirmation_;
    }
    const std::optional<RadarTrashProgress>& trashProgress() const { return trashProgress_; }
    const std::vector<RadarTrashFailure>& lastTrashFailures() const { return lastTrashFailures_; }
    RadarTrashFailureList& trashFailureRows() { return trashFailureRows_; }
    // Why the clean cannot run now (the application is running); empty otherwise.
    const std::string& trashNotice() const { return trashNotice_; }

    void handleDrop(const std::vector<platform::FileURL>& urls);
    void startScan(const platform::FileURL& bundle);
    void resetToIdle();
    void applyScanResult(std::vector<Particle> particles, std::vector<ParticleSystem::Link> links,
                         RadarIconCache icons);

    // The resources the clean would move, in particle order: recommended for cleaning,
    // needing no administrator, not a registration of the application, not the bundle
    // or anything in it, and not refused by the guard.
    std::vector<platform::Uuid> trashCandidateIDs() const;
    // The clean button: asks first, with the count and the size (nothing moves yet).
    void moveRecommendedToTrash();
    void confirmMoveToTrash();
    void dismissMoveToTrash();

    // The particle the side panel shows: the selected one, else the hovered one; none
    // when that id names no particle (a stale selection does not fall back to the hover).
    const Particle* focusedParticle() const;
    // Whether this particle's item may be moved on its own.
    SingleTrashBlock singleTrashBlock(const Particle& particle) const;
    // One resource or file to the Trash, with the clean's exclusions, guard and dry run;
    // the move runs off the main thread. A moved item leaves the graph with its leaves,
    // the counters drop, and the selection clears.
    void trashSingleItem(const platform::Uuid& id);
    // The particle whose move is running, if any.
    const std::optional<platform::Uuid>& singleTrashInFlight() const {
        return singleTrashInFlight_;
    }
    // Why the last single move refused or failed; cleared when the focus moves.
    const std::string& singleTrashNotice() const { return singleTrashNotice_; }

    RadarInspectorDetailsLoader& inspectorDetails() { return inspectorDetails_; }

  private:
    struct ScanTask {
        bool cancelled = false;
    };
    struct Candidate {
        platform::Uuid id;
        platform::FileURL url;
        std::string name;
        std::optional<RadarEntryIdentity> identity;
    };
    struct TrashOutcome {
        std::vector<platform::Uuid> moved;
        std::vector<RadarTrashFailure> failures;
        bool dryRun = false;
    };

    explicit ResidualRadarViewModel(Dependencies dependencies);

    void notify(Property property) { changed.send(property); }
    void setState(RadarState state);
    std::vector<Candidate> candidates() const;
    // Prunes what moved from the graph and lowers the counters; a bulk outcome also
    // becomes the last clean's.
    void publishTrashOutcome(const TrashOutcome& outcome, bool bulk);
    void recountCandidates();
    std::optional<platform::Uuid> focusID() const;
    void clearSingleTrashNoticeIfFocusMoved(const std::optional<platform::Uuid>& before);
    static void runStage1(const std::weak_ptr<ResidualRadarViewModel>& weak,
                          const std::shared_ptr<ScanTask>& task, const platform::FileURL& bundle);

    Dependencies deps_;
    std::mt19937 random_;

    RadarState state_ = RadarState::idle();
    ParticleSystem system_ = ParticleSystem::empty();
    RadarIconCache iconCache_;
    std::optional<MotionState> prebakedMotion_;
    std::optional<platform::Uuid> selectedID_;
    std::optional<platform::Uuid> hoveredID_;
    std::optional<std::string> droppedAppName_;
    std::optional<RadarIcon> droppedAppIcon_;
    bool showEdgeLabels_ = false;
    std::int64_t fileCount_ = 0;
    std::int64_t resourceCount_ = 0;
    std::int64_t categoryCount_ = 0;
    std::int64_t cleanCount_ = 0;
    std::int64_t reviewCount_ = 0;
    std::int64_t keepCount_ = 0;
    std::int64_t totalBytes_ = 0;
    std::int64_t cleanableBytes_ = 0;
    std::int64_t lastCleanedCount_ = 0;
    bool lastCleanWasDryRun_ = false;
    std::int64_t cleanCandidateCount_ = 0;
    std::int64_t cleanCandidateBytes_ = 0;
    // The resources the guard refused as the scan saw them.
    std::unordered_set<platform::Uuid> refusedAtScan_;
    std::shared_ptr<ScanTask> currentScanTask_;

    std::optional<ApplicationModel> scannedApplication_;
    platform::FileURL droppedBundle_;
    std::optional<RadarTrashConfirmation> trashConfirmation_;
    std::optional<RadarTrashProgress> trashProgress_;
    std::vector<RadarTrashFailure> lastTrashFailures_;
    RadarTrashFailureList trashFailureRows_;
    std::string trashNotice_;
    std::optional<platform::Uuid> singleTrashInFlight_;
    std::string singleTrashNotice_;
    RadarInspectorDetailsLoader inspectorDetails_;
    // Bumped by every scan start and reset, so a clean that ends after either publishes
    // nothing into the new graph.
    std::int64_t graphGeneration_ = 0;
};

// The tooltip of a Move to Trash that is not offered, and the notice of one refused.
std::string radarSingleTrashBlockText(ResidualRadarViewModel::SingleTrashBlock block);

// The deletion guard's refusal of a resource of an application or a file in one: its
// protection half (DeletionSafetyGuard::isFreeOfProtectedContent), as the junk cleaner's
// allowed area does not hold an application's own files. A link is judged where it lies,
// since it is moved as the link.
bool radarRemovalRefused(const platform::FileURL& url, bool isLink);

}  // namespace brivane
