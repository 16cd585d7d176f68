// The running layout of one particle canvas: installs the scan's starting layout, steps
// it at most once per 1/60 s of the media clock from the canvas's frames, and keeps
// frame-time statistics. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "radar/force_layout.h"
#include "radar/particle.h"

namespace brivane {

class RadarMotionEngine {
  public:
    // Seconds on a monotonic clock; the platform's when empty.
    using MediaClock = std::function<double()>;

    explicit RadarMotionEngine(MediaClock clock = {});

    // Restarts from `start` unless the same graph (by its signature) is already running.
    void install(const std::vector<Particle>& particles,
                 const std::vector<ParticleSystem::Link>& links, const MotionState& start);
    // Called once per drawing frame.
    void tick();
    // After particles were removed from the running graph: keeps the running layout of
    // those that remain (`keptOldIndices`, by new index) so the animation goes on, and
    // takes the new graph's signature so the next install of it is not a restart.
    void remap(const std::vector<std::int64_t>& keptOldIndices,
               const std::vector<Particle>& particles,
               const std::vector<ParticleSystem::Link>& links);

    static std::int64_t signature(std::size_t particleCount, std::size_t linkCount) {
        return static_cast<std::int64_t>(particleCount) + 31 * static_cast<std::int64_t>(linkCount);
    }

    std::vector<RadarVector> positions;
    double elapsedSeconds = 0;
    bool isReady = false;
    std::optional<MotionState> state;
    std::int64_t lastSystemSignature = 0;
    double installEpoch = 0;
    double lastStepAt = 0;
    std::int64_t tickCount = 0;
    double slowestTickMs = 0;
    double totalTickMs = 0;
    double minStepInterval = 1.0 / 60.0;

  private:
    MediaClock clock_;
};

}  // namespace brivane
