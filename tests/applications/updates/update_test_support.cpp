/*
 * Answers HTTP requests for the update tests from a script, without a network. Each started
 * request is recorded, handed to the script, and completed later on the transport's own serial
 * queue, so a completion never runs inside start(). A hanging reply yields a task that keeps the
 * completion until cancel(). The other helpers build canned replies, application models and URLs.
 */
#include "applications/updates/update_test_support.h"  // IWYU pragma: associated

#include <gtest/gtest.h>

namespace brivane::testing {
namespace {

class ScriptedTask final : public platform::HttpTask {
  public:
    ScriptedTask(platform::DispatchQueue callbacks, platform::HttpCompletion completion)
        : callbacks_(std::move(callbacks)), completion_(std::move(completion)) {}

    // The completion is taken out under the lock, so of several cancels only the first finds it,
    // and it then runs on the queue with a cancelled error.
    void cancel() override {
        platform::HttpCompletion completion;
        {
            std::lock_guard guard(lock_);
            completion = std::move(completion_);
            // Moving from the member need not empty it; the null is what makes a second cancel do
            // nothing.
            completion_ = nullptr;
        }
        if (completion)
            callbacks_.async([completion] {
                completion(platform::HttpResult{
                    platform::HttpError{platform::HttpErrorCode::cancelled, "cancelled"},
                    std::nullopt, std::nullopt});
            });
    }

  private:
    platform::DispatchQueue callbacks_;
    std::mutex lock_;
    platform::HttpCompletion completion_;
};

class CompletedTask final : public platform::HttpTask {
  public:
    void cancel() override {}
};

}  // namespace

ScriptedReply jsonReply(std::string body, int status) {
    ScriptedReply reply;
    reply.status = status;
    reply.headers = {{"Content-Type", "application/json"}};
    reply.body = std::move(body);
    return reply;
}

ScriptedReply hangingReply() {
    ScriptedReply reply;
    reply.hang = true;
    return reply;
}

ScriptedTransport::ScriptedTransport(Script script)
    : script_(std::move(script)),
      callbacks_("com.brivane.tests.scripted-transport", platform::QueueKind::serial) {}

std::shared_ptr<platform::HttpTask> ScriptedTransport::start(platform::HttpRequest request,
                                                             platform::HttpCompletion completion) {
    {
        std::lock_guard guard(lock_);
        requests_.push_back(request);
    }
    // The script runs on the caller's thread with the lock released, so it may itself call
    // requests(), and concurrent starts can run it at the same time.
    ScriptedReply reply = script_(request);
    if (reply.hang)
        return std::make_shared<ScriptedTask>(callbacks_, std::move(completion));
    platform::HttpResult result;
    if (reply.error) {
        result.error = reply.error;
    } else {
        result.response = platform::HttpResponse{reply.status, reply.headers,
                                                 reply.finalURL.value_or(request.url)};
        result.body = reply.body;
    }
    callbacks_.async(
        [completion = std::move(completion), result = std::move(result)] { completion(result); });
    // The answer is already queued, so cancelling this task does not withdraw it.
    return std::make_shared<CompletedTask>();
}

std::vector<platform::HttpRequest> ScriptedTransport::requests() const {
    std::lock_guard guard(lock_);
    return requests_;
}

std::vector<std::string> ScriptedTransport::requestedURLs() const {
    std::vector<std::string> urls;
    for (const auto& request : requests())
        urls.push_back(request.url.absoluteString());
    return urls;
}

ApplicationModel makeApp(const std::string& bundleID, std::optional<std::string> shortVersion,
                         std::optional<std::string> buildVersion) {
    ApplicationModel app;
    app.bundleID = bundleID;
    app.url = platform::FileURL("/Applications/" + bundleID + ".app", true);
    app.name = bundleID;
    app.displayName = bundleID;
    app.shortVersion = std::move(shortVersion);
    app.buildVersion = std::move(buildVersion);
    return app;
}

platform::WebURL webURL(const std::string& text) {
    auto url = platform::WebURL::parse(text);
    EXPECT_TRUE(url) << text;
    // EXPECT_TRUE does not end the test, so a URL that fails to parse still needs a value to
    // return.
    return url.value_or(*platform::WebURL::parse("https://invalid.invalid/"));
}

}  // namespace brivane::testing
