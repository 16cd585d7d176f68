/*
 * Filters out protected applications, sends single blocking requests, and runs many work items
 * against one shared deadline. A fan-out's owner submits items, giving them callbacks wrapped by
 * guarded(), then calls wait(). Stopping cancels queued items and closes a gate shared with those
 * callbacks, so an item still running can no longer report progress.
 */
#include "applications/updates/update_check_support.h"

#include <cstdio>

#include "scan/knowledge_base.h"

namespace brivane {

std::string formatSeconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2fs", seconds);
    return text;
}

// Each prefix ends in a dot: com.apple.Safari matches, while com.applefoo.app does not and goes on
// to the knowledge base lookup.
bool isProtectedFromUpdateChecks(const std::string& bundleID) {
    for (std::string_view prefix : {"com.apple.", "com.brivane.", "com.tarnwick."})
        if (bundleID.rfind(prefix, 0) == 0)
            return true;
    return KnowledgeBase::shared().protectedBundleIDs.count(bundleID) > 0;
}

std::shared_ptr<platform::HttpTransport> makeUpdateSession(const std::optional<std::string>& caFile,
                                                           double requestTimeout,
                                                           double resourceTimeout,
                                                           long maxConnectionsPerHost,
                                                           bool followsRedirects) {
    platform::CurlHttpSessionConfiguration configuration;
    configuration.requestTimeout = platform::Seconds(requestTimeout);
    configuration.resourceTimeout = platform::Seconds(resourceTimeout);
    configuration.maxConnectionsPerHost = maxConnectionsPerHost;
    configuration.followsRedirects = followsRedirects;
    configuration.maxBodyBytes = 4u << 20;
    configuration.caFile = caFile;
    configuration.callbackQueueLabel = "com.brivane.apps.updates.session";
    return std::make_shared<platform::CurlHttpSession>(std::move(configuration));
}

std::optional<platform::HttpResult> requestWaiting(platform::HttpTransport& transport,
                                                   const platform::WebURL& url,
                                                   platform::HttpHeaders headers,
                                                   double perRequestTimeout, std::string method) {
    platform::HttpRequest request;
    request.method = std::move(method);
    request.url = url;
    request.headers = std::move(headers);
    request.timeout = platform::Seconds(perRequestTimeout);
    // With a time-out of 4 s the wait lasts 4.5 s, so the request's own limit normally runs out
    // first.
    return platform::performWaiting(transport, std::move(request),
                                    platform::Seconds(perRequestTimeout + 0.5));
}

// The limit counts from construction, so time spent submitting uses it up. A concurrency of 0 or
// -3 becomes 1.
DeadlineFanOut::DeadlineFanOut(std::string label, int maxConcurrent, double timeoutSeconds)
    : queue_(std::make_shared<platform::OperationQueue>(std::move(label),
                                                        maxConcurrent < 1 ? 1 : maxConcurrent)),
      deadline_(platform::monotonicNow() + std::chrono::duration_cast<std::chrono::nanoseconds>(
                                               std::chrono::duration<double>(timeoutSeconds))) {}

DeadlineFanOut::~DeadlineFanOut() {
    queue_->cancelAllOperations();
    std::lock_guard guard(gate_->lock);
    gate_->open = false;
}

bool DeadlineFanOut::deadlinePassed() const {
    return platform::monotonicNow() > deadline_;
}

void DeadlineFanOut::submit(std::function<void()> work) {
    // Entering before queuing keeps wait() from finding the group empty while this item is still
    // queued.
    group_.enter();
    queue_->addOperation([group = group_, work = std::move(work)] {
        try {
            work();
        } catch (...) {
            // A work item's failure is that item's "no update"; the group still empties.
        }
        group.leave();
    });
}

bool DeadlineFanOut::wait() {
    const auto left = deadline_ - platform::monotonicNow();
    // Past the deadline the remainder is negative and becomes a zero wait.
    const bool finished = group_.wait(left.count() > 0 ? left : std::chrono::nanoseconds(0));
    queue_->cancelAllOperations();
    std::lock_guard guard(gate_->lock);
    gate_->open = false;
    return finished;
}

UpdateProgress DeadlineFanOut::guarded(const UpdateProgress& progress) const {
    if (!progress)
        return {};
    // The lambda holds the gate, not this object, so it may outlive the fan-out. The lock is held
    // during the call, so texts arrive one at a time and closing the gate waits for a call in
    // progress.
    return [gate = gate_, progress](const std::string& text) {
        std::lock_guard guard(gate->lock);
        if (gate->open)
            progress(text);
    };
}

}  // namespace brivane
