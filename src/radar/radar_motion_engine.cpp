/*
 * Runs one layout simulation against a media clock. install() takes a starting state and marks its
 * epoch, tick() advances the state and copies its positions out for drawing, and remap() carries
 * the state over to a graph that lost particles. Without a state there is nothing to step, so
 * tick() returns at once until an install with particles.
 */
#include "radar/radar_motion_engine.h"

#include <chrono>

#include "platform/core/clock.h"
#include "platform/core/trace.h"

namespace brivane {

namespace {

constexpr double kStepInterval = 1.0 / 60.0;

double platformMediaSeconds() {
    return std::chrono::duration<double>(platform::monotonicNow().time_since_epoch()).count();
}

}  // namespace

RadarMotionEngine::RadarMotionEngine(MediaClock clock)
    : clock_(clock ? std::move(clock) : MediaClock(platformMediaSeconds)) {}

void RadarMotionEngine::install(const std::vector<Particle>& particles,
                                const std::vector<ParticleSystem::Link>& links,
                                const MotionState& start) {
    // Only the counts enter the signature: 10 particles and 9 links give 10 + 31 × 9 = 289. With
    // isReady cleared, the next install restarts even when the signature is equal.
    const std::int64_t sig = signature(particles.size(), links.size());
    if (sig == lastSystemSignature && isReady)
        return;
    lastSystemSignature = sig;
    if (particles.empty()) {
        state.reset();
        positions.clear();
        elapsedSeconds = 0;
        isReady = false;
        return;
    }
    state = start;
    positions = start.positions;
    installEpoch = clock_();
    elapsedSeconds = 0;
    isReady = true;
    tickCount = 0;
    slowestTickMs = 0;
    totalTickMs = 0;
    platform::emitTrace(
        platform::TraceLine("radar.engine.install.ready").add("positions", positions.size()));
}

void RadarMotionEngine::tick() {
    if (!state)
        return;
    const double now = clock_();
    // A call 10 ms after the last step does nothing; one 20 ms after it steps once, and a longer
    // gap is not made up with extra steps.
    if (now - lastStepAt < kStepInterval)
        return;
    lastStepAt = now;
    const double elapsed = now - installEpoch;
    stepSimulation(*state, elapsed);
    positions = state->positions;
    elapsedSeconds = elapsed;
    // Covers the step and the copy of the positions, in milliseconds.
    const double duration = (clock_() - now) * 1000.0;
    ++tickCount;
    totalTickMs += duration;
    if (duration > slowestTickMs)
        slowestTickMs = duration;
    if (tickCount <= 5 || tickCount % 60 == 0) {
        platform::emitTrace(platform::TraceLine("radar.engine.tick")
                                .add("count", tickCount)
                                .addDuration("elapsed", elapsed));
    }
}

void RadarMotionEngine::remap(const std::vector<std::int64_t>& keptOldIndices,
                              const std::vector<Particle>& particles,
                              const std::vector<ParticleSystem::Link>& links) {
    // Recorded even without a running state. The epoch is left alone, so elapsed time runs on
    // across the removal.
    lastSystemSignature = signature(particles.size(), links.size());
    if (!state)
        return;
    MotionState mapped = remapMotionState(*state, keptOldIndices, links);
    if (mapped.positions.size() != particles.size() || particles.empty()) {
        // Nothing of the old layout fits: stop until the next install.
        state.reset();
        positions.clear();
        isReady = false;
        return;
    }
    state = std::move(mapped);
    positions = state->positions;
}

}  // namespace brivane
