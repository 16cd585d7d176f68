/*
 * Turns a callback-style request into a blocking call with a time limit, and finds response
 * headers by name without regard to case. The waiting caller and the completion share a
 * heap-allocated box, so whichever finishes last still has somewhere valid to write or read.
 */
#include "platform/net/http_transport.h"

#include <cctype>
#include <mutex>

#include "platform/dispatch/dispatch_semaphore.h"

namespace brivane::platform {
namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

struct ResultBox {
    std::mutex lock;
    std::optional<HttpResult> result;
};

}  // namespace

std::optional<std::string> HttpResponse::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (equalsIgnoringCase(key, name))
            return value;
    return std::nullopt;
}

std::optional<HttpResult> performWaiting(HttpTransport& transport, HttpRequest request,
                                         Seconds wait) {
    auto box = std::make_shared<ResultBox>();
    DispatchSemaphore done(0);
    auto task = transport.start(std::move(request), [box, done](HttpResult result) {
        {
            std::lock_guard guard(box->lock);
            box->result = std::move(result);
        }
        // Signalled only once the result is stored and the lock released, so a woken waiter finds
        // the box filled and the mutex free.
        done.signal();
    });
    // A negative wait counts as zero: -2 seconds only checks whether the result is already there.
    const auto timeout =
        std::chrono::duration_cast<std::chrono::nanoseconds>(wait.count() > 0 ? wait : Seconds(0));
    if (!done.wait(timeout)) {
        if (task)
            task->cancel();
        return std::nullopt;
    }
    std::lock_guard guard(box->lock);
    return std::move(box->result);
}

}  // namespace brivane::platform
