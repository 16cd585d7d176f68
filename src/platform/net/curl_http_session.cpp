/*
 * Runs HTTPS requests on one thread that owns the libcurl multi handle and feeds every result to a
 * serial callback queue. start wraps a request in a Transfer and queues it under the lock; the
 * loop in run picks it up, configures its easy handle, drives it and hands the outcome to finish
 * or deliver. Cancelling takes the same route through a second queue, because only the session
 * thread may touch a running handle. Shutdown sets a flag under that lock, wakes the loop and
 * joins it before the multi handle is released.
 */
#include "platform/net/curl_http_session.h"

#include <curl/curl.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dispatch/dispatch_queue.h"

namespace brivane::platform {
namespace {

// libcurl's global setup must come before its other calls and belong to one thread; call_once
// makes later sessions wait for it and then skip it.
void initializeCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Rounds up and never returns 0, which libcurl would read as no limit or its own default. So
// 0.0004 s gives 1 ms and 1.2345 s gives 1235 ms. The upper cap keeps the value within a 32-bit
// long.
long milliseconds(Seconds value) {
    const double ms = std::ceil(std::max(value.count(), 0.001) * 1000.0);
    return ms > 2'000'000'000.0 ? 2'000'000'000L : static_cast<long>(ms);
}

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// Folds libcurl's many codes into the transport's own; a code not listed stays unknown, but its
// text still reaches the caller in the description.
HttpError errorFor(CURLcode code, bool bodyTooLarge, const char* detail) {
    HttpErrorCode mapped = HttpErrorCode::unknown;
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            mapped = HttpErrorCode::timedOut;
            break;
        case CURLE_UNSUPPORTED_PROTOCOL:
            mapped = HttpErrorCode::unsupportedURL;
            break;
        case CURLE_URL_MALFORMAT:
            mapped = HttpErrorCode::badURL;
            break;
        case CURLE_COULDNT_RESOLVE_HOST:
            mapped = HttpErrorCode::cannotFindHost;
            break;
        case CURLE_COULDNT_CONNECT:
            mapped = HttpErrorCode::cannotConnectToHost;
            break;
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE:
            mapped = HttpErrorCode::networkConnectionLost;
            break;
        case CURLE_TOO_MANY_REDIRECTS:
            mapped = HttpErrorCode::tooManyRedirects;
            break;
        case CURLE_FILESIZE_EXCEEDED:
            mapped = HttpErrorCode::dataLengthExceedsMaximum;
            break;
        // libcurl reports this when onBody takes fewer bytes than it was offered, so the flag set
        // there tells an oversized body from other write failures.
        case CURLE_WRITE_ERROR:
            mapped =
                bodyTooLarge ? HttpErrorCode::dataLengthExceedsMaximum : HttpErrorCode::unknown;
            break;
        case CURLE_PEER_FAILED_VERIFICATION:
            mapped = HttpErrorCode::serverCertificateUntrusted;
            break;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
            mapped = HttpErrorCode::secureConnectionFailed;
            break;
        case CURLE_WEIRD_SERVER_REPLY:
            mapped = HttpErrorCode::badServerResponse;
            break;
        default:
            break;
    }
    std::string description = curl_easy_strerror(code);
    if (detail != nullptr && detail[0] != '\0')
        description += std::string(": ") + detail;
    return HttpError{mapped, std::move(description)};
}

}  // namespace

// One request in flight: its easy handle and what it has received so far. Touched by the
// session thread only, apart from `cancelRequested`.
struct Transfer {
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    HttpRequest request;
    // Emptied by deliver, which is how a transfer is kept from completing twice.
    HttpCompletion completion;
    std::size_t maxBodyBytes = 0;
    std::string body;
    bool bodyTooLarge = false;
    long pendingStatus = 0;
    HttpHeaders headers;
    // libcurl writes here through a plain pointer, so the buffer has to live as long as the easy
    // handle.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // Set by CurlTask::cancel on the caller's thread; run reads it to drop a request it has not
    // started yet.
    std::atomic<bool> cancelRequested{false};
    // True while the easy handle belongs to the multi handle, from which it must be removed before
    // it is cleaned up.
    bool added = false;

    // The handle goes first because it still points at the header list, which libcurl does not
    // copy.
    ~Transfer() {
        if (easy != nullptr)
            curl_easy_cleanup(easy);
        if (headerList != nullptr)
            curl_slist_free_all(headerList);
    }
};

struct CurlHttpSession::State : std::enable_shared_from_this<CurlHttpSession::State> {
    CurlHttpSessionConfiguration configuration;
    DispatchQueue callbackQueue;
    // Created before the thread starts and released after it has been joined, so the thread sees
    // one unchanging value. Null when libcurl could not create it; no thread runs then.
    CURLM* multi = nullptr;

    // Guards the two queues and the stopping flag below, the state that callers and the session
    // thread both use.
    std::mutex lock;
    std::deque<std::shared_ptr<Transfer>> toAdd;
    std::vector<std::shared_ptr<Transfer>> toCancel;
    bool stopping = false;
    std::thread thread;

    // Session-thread only.
    std::vector<std::shared_ptr<Transfer>> running;

    explicit State(CurlHttpSessionConfiguration config)
        : configuration(std::move(config)),
          callbackQueue(configuration.callbackQueueLabel, QueueKind::serial) {}

    // Completes a transfer at most once: the completion is moved out, so a later call finds none
    // and returns. Handing it to the queue keeps the caller's code off the session thread and lets
    // start call this while holding the lock.
    void deliver(const std::shared_ptr<Transfer>& transfer, HttpResult result) {
        if (!transfer->completion)
            return;
        auto completion = std::move(transfer->completion);
        transfer->completion = nullptr;
        callbackQueue.async(
            [completion = std::move(completion), result = std::move(result)]() mutable {
                completion(std::move(result));
            });
    }

    // Ends a wait in curl_multi_poll, and is one of the few multi calls allowed from another
    // thread. A wake sent before the wait begins is not lost: the next poll returns at once.
    void wake() {
        if (multi != nullptr)
            curl_multi_wakeup(multi);
    }

    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
        auto* transfer = static_cast<Transfer*>(user);
        const std::size_t bytes = size * count;
        // Checked before appending, so the body never grows past the cap. With a cap of 4194304
        // and 4190000 bytes held, a block of 4304 still fits and one of 4305 aborts the transfer.
        if (transfer->body.size() + bytes > transfer->maxBodyBytes) {
            transfer->bodyTooLarge = true;
            return 0;  // aborts the transfer
        }
        transfer->body.append(data, bytes);
        return bytes;
    }

    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
        auto* transfer = static_cast<Transfer*>(user);
        const std::size_t bytes = size * count;
        const std::string_view line(data, bytes);
        if (line.rfind("HTTP/", 0) == 0) {
            // A new response of a redirect chain (or an interim one): its headers only.
            transfer->headers.clear();
            transfer->body.clear();
        } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
            transfer->headers.emplace_back(trimmed(line.substr(0, colon)),
                                           trimmed(line.substr(colon + 1)));
        }
        return bytes;
    }

    // Sets up the easy handle on the session thread. libcurl keeps raw pointers to the transfer,
    // so it must stay alive and in place until the handle is cleaned up; the shared pointer in
    // running sees to that. Returns false when no handle could be made.
    bool configure(Transfer& transfer) {
        CURL* easy = curl_easy_init();
        if (easy == nullptr)
            return false;
        transfer.easy = easy;
        const HttpRequest& request = transfer.request;
        const Seconds idle = request.timeout.value_or(configuration.requestTimeout);
        // libcurl copies string options, so the temporary may go at the end of the statement.
        curl_easy_setopt(easy, CURLOPT_URL, request.url.absoluteString().c_str());
        // Lets run get from a finished easy handle back to its transfer.
        curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
        // Keeps libcurl from using signals for its timeouts, which would act on the whole process
        // and not just this thread.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorBuffer);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
        // start checks only the first address. A redirect to plain http is stopped here and comes
        // back as unsupportedURL.
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        curl_easy_setopt(
            easy, CURLOPT_FOLLOWLOCATION,
            request.followRedirects.value_or(configuration.followsRedirects) ? 1L : 0L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 16L);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(idle));
        // No bytes for the idle time: the request has timed out.
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        // libcurl counts this in whole seconds and takes 0 as off, hence the rounding up and the
        // floor: 1.2 s becomes 2 and 0 becomes 1.
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME,
                         std::max(1L, static_cast<long>(std::ceil(idle.count()))));
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, milliseconds(configuration.resourceTimeout));
        // Stops a transfer early when the server announces a length above the cap; onBody counts
        // the bytes for a server that announces none.
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(configuration.maxBodyBytes));
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &State::onBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &State::onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
        if (configuration.caFile)
            curl_easy_setopt(easy, CURLOPT_CAINFO, configuration.caFile->c_str());
        // HEAD needs its own option: changing just the method word would leave libcurl waiting for
        // a body that never comes.
        if (request.method == "HEAD") {
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        } else if (request.method != "GET") {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
        // Nothing cached on either side: every check asks the server again.
        transfer.headerList = curl_slist_append(transfer.headerList, "Cache-Control: no-cache");
        transfer.headerList = curl_slist_append(transfer.headerList, "Pragma: no-cache");
        // The caller's headers are added after the two above and do not replace them.
        for (const auto& [name, value] : request.headers) {
            const std::string line = name + ": " + value;
            transfer.headerList = curl_slist_append(transfer.headerList, line.c_str());
        }
        // The list is used by reference, so the transfer keeps it until its destructor runs.
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headerList);
        return true;
    }

    // Builds the result of a transfer that ran to its end. An HTTP status such as 404 still
    // arrives as CURLE_OK and so yields a response, not an error; errors are failures of the
    // transfer itself.
    void finish(const std::shared_ptr<Transfer>& transfer, CURLcode code) {
        HttpResult result;
        if (code == CURLE_OK) {
            HttpResponse response;
            long status = 0;
            curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
            response.statusCode = static_cast<int>(status);
            response.headers = std::move(transfer->headers);
            char* effective = nullptr;
            curl_easy_getinfo(transfer->easy, CURLINFO_EFFECTIVE_URL, &effective);
            // The address after any redirects. The string belongs to the easy handle, so it is
            // parsed while that handle is alive; if it does not parse, the requested address
            // stands in.
            auto url = effective != nullptr ? WebURL::parse(effective) : std::nullopt;
            response.url = url.value_or(transfer->request.url);
            result.response = std::move(response);
            result.body = std::move(transfer->body);
        } else {
            result.error = errorFor(code, transfer->bodyTooLarge, transfer->errorBuffer);
        }
        deliver(transfer, std::move(result));
    }

    // Takes the transfer out of libcurl and out of the running list. Callers must pass a pointer
    // of their own, not a reference into running, since the erase would shift or destroy that
    // element while it is in use.
    void removeRunning(const std::shared_ptr<Transfer>& transfer) {
        if (transfer->added) {
            curl_multi_remove_handle(multi, transfer->easy);
            transfer->added = false;
        }
        running.erase(std::remove(running.begin(), running.end(), transfer), running.end());
    }

    void run() {
        // A peer that closes mid-write raises SIGPIPE on this thread; blocked here it
        // stays a failed write instead of ending the process.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        for (;;) {
            std::deque<std::shared_ptr<Transfer>> adding;
            std::vector<std::shared_ptr<Transfer>> cancelling;
            bool stop = false;
            {
                std::lock_guard guard(lock);
                // Both queues are emptied in one short lock and worked through without it, so
                // start and cancel never wait for network work.
                adding.swap(toAdd);
                cancelling.swap(toCancel);
                stop = stopping;
            }
            for (auto& transfer : adding) {
                // Cancelled before it was started: answered here without making a handle. Its
                // entry in the cancel queue is then not found in running and is skipped.
                if (transfer->cancelRequested || stop) {
                    deliver(transfer, HttpResult{HttpError{HttpErrorCode::cancelled, "cancelled"},
                                                 std::nullopt, std::nullopt});
                    continue;
                }
                // A transfer that fails here never enters running; its handle, if one was made, is
                // freed with the last shared pointer.
                if (!configure(*transfer) ||
                    curl_multi_add_handle(multi, transfer->easy) != CURLM_OK) {
                    deliver(transfer, HttpResult{HttpError{HttpErrorCode::unknown,
                                                           "could not start the request"},
                                                 std::nullopt, std::nullopt});
                    continue;
                }
                transfer->added = true;
                running.push_back(transfer);
            }
            for (auto& transfer : cancelling) {
                // Already finished, or never started, so its completion has been dealt with.
                if (std::find(running.begin(), running.end(), transfer) == running.end())
                    continue;
                removeRunning(transfer);
                deliver(transfer, HttpResult{HttpError{HttpErrorCode::cancelled, "cancelled"},
                                             std::nullopt, std::nullopt});
            }
            if (stop) {
                // Iterates over a copy because removeRunning erases from running.
                auto left = running;
                for (auto& transfer : left) {
                    removeRunning(transfer);
                    deliver(transfer, HttpResult{HttpError{HttpErrorCode::cancelled, "cancelled"},
                                                 std::nullopt, std::nullopt});
                }
                return;
            }
            int stillRunning = 0;
            // Does what can be done now without waiting for the network; finished transfers are
            // then collected from the message queue.
            curl_multi_perform(multi, &stillRunning);
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg != CURLMSG_DONE)
                    continue;
                Transfer* raw = nullptr;
                curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &raw);
                // Read before removeRunning, because removing the handle from the multi handle
                // invalidates the message.
                const CURLcode code = message->data.result;
                auto found = std::find_if(running.begin(), running.end(),
                                          [raw](const auto& t) { return t.get() == raw; });
                if (found == running.end())
                    continue;
                // A copy, not a reference: it keeps the transfer alive for finish once running has
                // let go of it.
                auto transfer = *found;
                removeRunning(transfer);
                finish(transfer, code);
            }
            // Returns early on socket activity, a libcurl timer or wake; otherwise the loop goes
            // round after at most a second.
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
    }
};

namespace {

// The caller's hold on a request. Both pointers are weak, so keeping a task keeps neither the
// session nor the transfer alive, and cancelling after either is gone does nothing.
class CurlTask final : public HttpTask {
  public:
    CurlTask(std::weak_ptr<CurlHttpSession::State> state, std::weak_ptr<Transfer> transfer)
        : state_(std::move(state)), transfer_(std::move(transfer)) {}

    void cancel() override {
        auto transfer = transfer_.lock();
        auto state = state_.lock();
        if (!transfer || !state)
            return;
        // The exchange lets just the first cancel through. The flag is set before the queue entry,
        // so a request still waiting is dropped by the flag and one already running is found
        // through the queue.
        if (transfer->cancelRequested.exchange(true))
            return;
        {
            std::lock_guard guard(state->lock);
            state->toCancel.push_back(transfer);
        }
        state->wake();
    }

  private:
    std::weak_ptr<CurlHttpSession::State> state_;
    std::weak_ptr<Transfer> transfer_;
};

}  // namespace

CurlHttpSession::CurlHttpSession(CurlHttpSessionConfiguration configuration)
    : state_(std::make_shared<State>(std::move(configuration))) {
    // Has to come before curl_multi_init, the first libcurl call of a session.
    initializeCurlOnce();
    state_->multi = curl_multi_init();
    if (state_->multi != nullptr) {
        // At least 1, because libcurl takes 0 as no limit on connections.
        curl_multi_setopt(state_->multi, CURLMOPT_MAX_HOST_CONNECTIONS,
                          std::max(1L, state_->configuration.maxConnectionsPerHost));
        // A raw pointer is enough here, since the destructor joins the thread before it lets go of
        // the state.
        state_->thread = std::thread([state = state_.get()] { state->run(); });
    }
}

CurlHttpSession::~CurlHttpSession() {
    {
        std::lock_guard guard(state_->lock);
        state_->stopping = true;
    }
    // Without this the thread could sleep out its poll before seeing the flag, and the join would
    // wait with it.
    state_->wake();
    if (state_->thread.joinable())
        state_->thread.join();
    // Requests started but never picked up still owe their completion.
    for (auto& transfer : state_->toAdd)
        state_->deliver(transfer, HttpResult{HttpError{HttpErrorCode::cancelled, "cancelled"},
                                             std::nullopt, std::nullopt});
    state_->toAdd.clear();
    state_->toCancel.clear();
    // Only after the join: by then run has removed every running handle, and nothing else uses the
    // multi handle.
    if (state_->multi != nullptr)
        curl_multi_cleanup(state_->multi);
    state_->multi = nullptr;
}

const CurlHttpSessionConfiguration& CurlHttpSession::configuration() const {
    return state_->configuration;
}

// Returns a task in every case; a refusal reaches the caller through the completion, on the
// callback queue like any other result, and possibly before start has returned.
std::shared_ptr<HttpTask> CurlHttpSession::start(HttpRequest request, HttpCompletion completion) {
    auto transfer = std::make_shared<Transfer>();
    transfer->maxBodyBytes = state_->configuration.maxBodyBytes;
    transfer->completion = std::move(completion);
    // Read before the request is moved into the transfer on the next line.
    const bool https = request.url.isHTTPS();
    transfer->request = std::move(request);
    auto task = std::make_shared<CurlTask>(state_, transfer);
    if (!https) {
        state_->deliver(transfer, HttpResult{HttpError{HttpErrorCode::unsupportedURL,
                                                       "only https addresses are fetched"},
                                             std::nullopt, std::nullopt});
        return task;
    }
    if (state_->multi == nullptr) {
        state_->deliver(transfer, HttpResult{HttpError{HttpErrorCode::unknown,
                                                       "the network library did not start"},
                                             std::nullopt, std::nullopt});
        return task;
    }
    {
        std::lock_guard guard(state_->lock);
        // Tested under the same lock as the push, so no request can slip into the queue after the
        // session thread has emptied it for the last time.
        if (state_->stopping) {
            state_->deliver(transfer, HttpResult{HttpError{HttpErrorCode::cancelled, "cancelled"},
                                                 std::nullopt, std::nullopt});
            return task;
        }
        state_->toAdd.push_back(transfer);
    }
    // Sent after the lock is released, so the woken thread does not run straight into it.
    state_->wake();
    return task;
}

}  // namespace brivane::platform
