/*
 * Drives one module's scan and clean action and publishes each state change. A scan runs in the
 * background and hands its outcome through a one-shot box to the waiting coroutine, which turns it
 * into the published result, status and selection. A clean passes that stored result to the action
 * runner, while a pump task carries progress from a shared box to the published field. The scan
 * epoch decides whether a finished scan may still change the module; the tokens only ask running
 * work to stop.
 */
#include "smartcare/base_scan_module.h"

#include "junk/viewmodel/junk_review_texts.h"
#include "platform/text/localization.h"
#include "scan/byte_count_format.h"
#include "smartcare/scan_result_selection.h"

namespace brivane {
namespace {

// Rethrows the stored exception so its type can be matched. The pointer must not be null, as
// std::rethrow_exception is undefined for one.
std::string describeError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.description();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

bool isCancellationError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

std::string joinedSummary(const ScanEngineResult& r) {
    return r.summaryLine1 + "\n" + r.summaryLine2;
}

// The box keeps just the newest progress, so what is posted and replaced within one 33 ms sleep is
// never shown. The weak pointer is locked after the sleep and released at the end of each round,
// so the pump does not keep a dropped module alive.
Async<void> pumpProgress(std::weak_ptr<BaseScanModule> weak, SharedProgressBox box) {
    while (!isCurrentTaskCancelled()) {
        try {
            co_await sleepFor(kProgressPumpInterval);
        } catch (const CancellationError&) {
            co_return;
        }
        auto module = weak.lock();
        if (!module)
            co_return;
        if (auto pending = box->takePending())
            module->setCleaningProgress(std::move(*pending));
    }
}

}  // namespace

bool hasActionableItems(const std::string& moduleID, const ScanEngineResult& result) {
    if (moduleID != "performance" && moduleID != "apps" && selectedSize(result) > 0)
        return true;
    // Items, when there are any, decide alone: the tree below is not asked again, since
    // selectedItems has already matched it against them.
    if (!result.items.empty())
        return !selectedItems(result).empty();
    // Reached with a size only for the performance and apps modules. For the others selectedSize
    // has already returned this same total above.
    if (result.rootNodes.empty() && result.totalSize > 0)
        return true;
    return !selectedLeafNodes(result).empty();
}

BaseScanModule::BaseScanModule(Configuration configuration) : config_(std::move(configuration)) {}

void BaseScanModule::setStatus(ModuleStatus status) {
    publish(status_, std::move(status));
}
void BaseScanModule::setSelectedForClean(bool selected) {
    publish(isSelectedForClean_, selected);
}
void BaseScanModule::setScanResult(std::optional<ScanEngineResult> result) {
    publish(scanResult_, std::move(result));
}
void BaseScanModule::setCleaningProgress(CleaningProgress progress) {
    publish(cleaningProgress_, std::move(progress));
}
void BaseScanModule::setCleaningLog(std::vector<CleaningLogEntry> log) {
    publish(cleaningLog_, std::move(log));
}

std::shared_ptr<ScanCancellationToken> BaseScanModule::activeScanToken() const {
    std::lock_guard lock(activeScanTokenLock_);
    return activeScanToken_;
}

void BaseScanModule::clearActiveScanToken(const std::shared_ptr<ScanCancellationToken>& token) {
    std::lock_guard lock(activeScanTokenLock_);
    // A newer scan may have stored its own token by now. Clearing that one would leave
    // cancelOngoingScan with nothing to cancel.
    if (activeScanToken_ == token)
        activeScanToken_.reset();
}

Async<void> BaseScanModule::startScan() {
    // Keeps the module alive across the co_await, even if the caller drops its last reference
    // meanwhile.
    auto self = shared_from_this();
    setStatus(ModuleStatus::scanning(
        platform::L("smart_care.scanning.current_path.placeholder", "Scanning...")));
    wasUserCancelled_ = false;
    // Marks this scan as the current one. If this scan gets 1 and a second start gets 2, the first
    // finds 1 != 2 when it resumes and leaves the module alone.
    const std::uint64_t epoch = ++scanEpoch_;
    auto token = ScanCancellationToken::make();
    {
        std::lock_guard lock(activeScanTokenLock_);
        // An older scan still running is abandoned: its engine stops.
        if (activeScanToken_)
            activeScanToken_->cancel();
        activeScanToken_ = token;
    }
    // Copies for the background closures, which therefore hold no reference to the module. The
    // scheduler is captured by reference and must outlive the timers.
    auto engine = config_.engine;
    const std::string name = config_.name;
    platform::Scheduler& scheduler = *config_.scheduler;
    const auto timeout = config_.scanTimeout;
    const auto grace = config_.gracePeriod;
    auto ring = config_.pathRing;
    auto box = std::make_shared<OneShot<ScanEngineResult>>();

    // Two timers in a row: with a time-out of 60 s and a grace of 30 s the scan fails after 90 s.
    // They are not withdrawn when the engine answers sooner, so they hold just the box, the token
    // and the name.
    scheduler.postBackgroundAfter(
        platform::QualityOfService::utility, timeout, [&scheduler, grace, box, token, name] {
            scheduler.postBackgroundAfter(
                platform::QualityOfService::utility, grace, [box, token, name] {
                    // The time-out goes into the box before the token is cancelled, so that an
                    // engine stopping on the token cannot get its cancellation error in first.
                    box->fail(std::make_exception_ptr(ScanTimeoutError(name)));
                    // Given up: the engine is told to stop.
                    token->cancel();
                });
        });
    scheduler.postBackground(platform::QualityOfService::userInitiated, [engine, token, ring, box] {
        ScopedScanCancellationToken installed(token);
        try {
            // An abandoned scan no longer writes to the shared ring.
            box->deliver(engine->scan([ring, token](const std::string& path) {
                if (!token->isCancelled())
                    ring->push(path);
            }));
        } catch (...) {
            // Without this the waiting coroutine would hear of an engine failure only when the
            // timers ran out.
            box->fail(std::current_exception());
        }
    });

    std::optional<ScanEngineResult> result;
    std::exception_ptr failure;
    try {
        result = co_await awaitOneShot(box);
    } catch (...) {
        failure = std::current_exception();
    }
    clearActiveScanToken(token);
    const bool current = epoch == scanEpoch_;
    if (result) {
        if (current)
            applyResult(std::move(*result));
        co_return;
    }
    // A stale failure ends quietly, because the status now belongs to whatever raised the epoch.
    if (!current)
        co_return;
    if (isCancellationError(failure)) {
        setStatus(ModuleStatus::skipped());
        throw CancellationError();
    }
    setStatus(ModuleStatus::error(describeError(failure)));
    std::rethrow_exception(failure);
}

void BaseScanModule::applyResult(ScanEngineResult r) {
    // A junk clean that would empty the Trash says so on the card from the start.
    if (config_.action.kind == SmartCareModuleAction::Case::removeDefaultSelectedFiles) {
        if (const SelectedTrash trash = selectedTrash(r); trash.count > 0)
            r.summaryLine2 = emptiesTrashText(trash.count, trash.bytes);
    }
    const bool actionable = hasActionableItems(config_.id, r);
    // Wider than actionable: three items with none selected are something to show, though there is
    // nothing to clean.
    const bool hasSomething = actionable || !r.items.empty() || r.totalSize > 0;
    if (!wasUserCancelled_) {
        // Built before the result is moved away on the next line.
        const std::string summary = joinedSummary(r);
        setScanResult(std::move(r));
        setStatus(ModuleStatus::finished(summary));
        setSelectedForClean(hasSomething);
        return;
    }
    // After a user's cancel the partial findings are kept but left out of the clean.
    // runSelectedAction then does nothing until the module is selected again.
    if (hasSomething) {
        const std::string summary = joinedSummary(r);
        setScanResult(std::move(r));
        setSelectedForClean(false);
        setStatus(actionable ? ModuleStatus::finished(summary) : ModuleStatus::skipped());
        return;
    }
    setStatus(ModuleStatus::skipped());
    setSelectedForClean(false);
}

void BaseScanModule::cancelOngoingScan() {
    // applyResult reads this flag, so a result the engine still delivers after the cancel is
    // treated as partial.
    wasUserCancelled_ = true;
    if (auto token = activeScanToken())
        token->cancel();
}

void BaseScanModule::cancelOngoingAction() {
    if (activeActionToken_)
        activeActionToken_->cancel();
}

void BaseScanModule::invalidateInFlightScan() {
    // Makes the running scan stale even if its engine finishes in spite of the cancelled token.
    ++scanEpoch_;
    {
        std::lock_guard lock(activeScanTokenLock_);
        if (activeScanToken_) {
            activeScanToken_->cancel();
            activeScanToken_.reset();
        }
    }
    setScanResult(std::nullopt);
    setStatus(ModuleStatus::pending());
    setCleaningProgress(CleaningProgress::idle());
    setCleaningLog({});
    wasUserCancelled_ = false;
}

Async<SmartCareRunResult> BaseScanModule::runSelectedAction(RunningAppStance stance) {
    auto self = shared_from_this();
    if (wasUserCancelled_ && !isSelectedForClean_)
        co_return SmartCareRunResult::emptyCompleted();
    setCleaningProgress(CleaningProgress::idle());
    setCleaningLog({});
    auto token = ScanCancellationToken::make();
    activeActionToken_ = token;
    auto box = std::make_shared<SmartCareProgressBox>();
    auto pump = spawnTask(*config_.scheduler, pumpProgress(weak_from_this(), box));

    std::optional<SmartCareActionRun> run;
    std::exception_ptr failure;
    try {
        run = co_await runSmartCareAction(config_.action, scanResult_, config_.id, config_.name,
                                          token, box, stance, config_.services);
    } catch (...) {
        failure = std::current_exception();
    }
    // Stopped before the final states are set, so that the pump does not publish an older step
    // over them.
    pump->cancel();
    if (failure) {
        setCleaningProgress(CleaningProgress::idle());
        if (activeActionToken_ == token)
            activeActionToken_.reset();
        std::rethrow_exception(failure);
    }
    // Taking the last step also empties the box, so a pump round already past its sleep finds
    // nothing left to publish.
    if (auto pending = box->takePending())
        setCleaningProgress(std::move(*pending));
    setCleaningProgress(CleaningProgress::completed());
    setCleaningLog(run->rows);
    const SmartCareRunResult& rr = run->result;
    // Checked again because invalidateInFlightScan may have dropped the result while the action
    // ran.
    if (scanResult_) {
        // Edited as a copy and published once, so observers do not see new lines beside an old
        // size. The size stops at zero: 900 found and 1000 processed leave 0.
        ScanEngineResult s = *scanResult_;
        using C = SmartCareModuleAction::Case;
        if (config_.action.kind == C::markDone ||
            config_.action.kind == C::prepareUpdateChecklist) {
            s.summaryLine2 = rr.resultLine2;
        } else {
            s.summaryLine1 = formatByteCount(rr.processedSize);
            // The clutter run words its own line (moved, not moved).
            s.summaryLine2 = config_.action.kind == C::trashDefaultSelectedFiles
                                 ? rr.resultLine2
                                 : removeResultSubtitle(rr);
        }
        // A dry run freed nothing.
        if (!rr.dryRun)
            s.totalSize = std::max<std::int64_t>(0, s.totalSize - rr.processedSize);
        const std::string summary = joinedSummary(s);
        setScanResult(std::move(s));
        setStatus(ModuleStatus::finished(summary));
    }
    // A later run may have stored its own token, which must stay.
    if (activeActionToken_ == token)
        activeActionToken_.reset();
    co_return rr;
}

}  // namespace brivane
