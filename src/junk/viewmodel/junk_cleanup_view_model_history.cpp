// The removal history: recent runs and interrupted runs read from the journal off the
// main thread, their acknowledgement, and the diagnostics export.
#include "junk/journal/junk_removal_audit_reconciler.h"
#include "junk/viewmodel/junk_cleanup_view_model.h"
#include "platform/text/iso8601.h"

namespace brivane {

// Reads everything in one background task and publishes it in one main-thread callback, so the
// runs, the interrupted ones and the line count come from the same reload. The paths are asked for
// on the calling thread, and a service that is not set gives an empty path.
void JunkCleanupViewModel::reloadRemovalHistory(std::function<void()> done) {
    std::weak_ptr<JunkCleanupViewModel> weak = weak_from_this();
    auto scheduler = scheduler_;
    const std::string journal = services_.journalPath ? services_.journalPath() : std::string();
    const std::string acked = services_.ackedRunsPath ? services_.ackedRunsPath() : std::string();
    scheduler_->postBackground(
        platform::QualityOfService::utility,
        [weak, scheduler, journal, acked, done = std::move(done)]() mutable {
            std::vector<JunkRemovalRunDigest> runs =
                JunkRemovalAuditReconciler::recentRuns(journal, kRecentRunLimit);
            const auto history = JunkRemovalAuditReconciler::readJournalHistoryCounting(journal);
            const auto acknowledged = JunkRemovalAuditReconciler::readRunIDs(acked);
            // The acknowledged identifiers come from the file that acknowledgeInterruptedRuns
            // appends to, which is how an acknowledgement outlasts the session.
            std::vector<JunkRemovalInterruptedRun> interrupted =
                JunkRemovalAuditReconciler::interruptedRuns(history.events, acknowledged);
            const std::size_t unreadable = history.unreadableLines;
            scheduler->postMain([weak, runs = std::move(runs), interrupted = std::move(interrupted),
                                 unreadable, done = std::move(done)]() mutable {
                if (auto self = weak.lock()) {
                    self->publish(self->recentRuns_, std::move(runs));
                    // Filled from the member, since the local list has just been moved into it.
                    self->recentRunsModel_.assign(self->recentRuns_);
                    self->publish(self->pendingInterruptedRuns_, std::move(interrupted));
                    self->publish(self->unreadableJournalLines_, unreadable);
                }
                // Runs even if the view model is gone, so the caller always hears back once the
                // callback is executed.
                if (done)
                    done();
            });
        });
}

void JunkCleanupViewModel::acknowledgeInterruptedRuns() {
    std::vector<platform::Uuid> ids;
    // The identifiers are gathered first because the publish below empties the list they come
    // from.
    for (const auto& run : pendingInterruptedRuns_)
        ids.push_back(run.runID);
    if (ids.empty())
        return;
    // Cleared at once, without waiting for the file to be written in the background.
    publish(pendingInterruptedRuns_, std::vector<JunkRemovalInterruptedRun>());
    const std::string acked = services_.ackedRunsPath ? services_.ackedRunsPath() : std::string();
    scheduler_->postBackground(platform::QualityOfService::utility, [ids, acked] {
        JunkRemovalAuditReconciler::appendRunIDs(ids, acked);
    });
}

// Captures nothing of the view model, so an export that has started still reports to `done` after
// the view model is gone. The timestamp is taken at the request and not when the task runs.
// Without an exporter `done` receives an empty optional.
void JunkCleanupViewModel::exportRemovalDiagnostics(
    std::function<void(std::optional<std::string>)> done) {
    const auto now = this->now();
    const std::string generatedAt =
        platform::formatISO8601(now, platform::Iso8601Precision::seconds);
    auto exporter = services_.exportDiagnostics;
    auto scheduler = scheduler_;
    scheduler_->postBackground(
        platform::QualityOfService::utility,
        [scheduler, exporter, generatedAt, done = std::move(done)]() mutable {
            std::optional<std::string> path = exporter ? exporter(generatedAt) : std::nullopt;
            scheduler->postMain([path = std::move(path), done = std::move(done)] {
                if (done)
                    done(path);
            });
        });
}

}  // namespace brivane
