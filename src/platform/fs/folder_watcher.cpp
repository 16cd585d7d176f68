/*
 * Turns inotify events on one folder into batches that run on a dispatch queue. start() opens the
 * inotify and wake descriptors and gives their numbers to a reader thread, which waits in poll,
 * gathers events and queues them once the latency allows. stop() writes to the wake descriptor,
 * joins the thread and only then closes both, since the reader works with the bare numbers. The
 * mutex guards the descriptors, the thread handle and the watching flag; the reader does not take
 * it and uses only the fields set at construction.
 */
#include "platform/fs/folder_watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/core/unique_fd.h"

namespace brivane::platform {

struct FolderWatcher::State {
    std::string folder;
    DispatchQueue queue;
    // Shared with each queued batch, so the handler outlives the watcher while one still waits to
    // run.
    std::shared_ptr<const Handler> handler;
    std::chrono::milliseconds latency;
    Clock clock;

    mutable std::mutex mutex;
    UniqueFd inotify;
    UniqueFd wake;  // an eventfd that tells the reader to end
    std::thread reader;
    bool watching = false;

    State(std::string folder, DispatchQueue queue, Handler handler,
          std::chrono::milliseconds latency, Clock clock)
        : folder(std::move(folder)),
          queue(std::move(queue)),
          handler(std::make_shared<const Handler>(std::move(handler))),
          latency(latency),
          clock(clock ? std::move(clock) : [] { return std::chrono::steady_clock::now(); }) {}
};

namespace {

std::uint32_t flagsOf(std::uint32_t mask) {
    std::uint32_t flags = 0;
    if ((mask & IN_CREATE) != 0)
        flags |= kFolderEventItemCreated;
    if ((mask & IN_MOVED_TO) != 0)
        flags |= kFolderEventItemRenamed;
    return flags;
}

// Reads what the kernel has queued; false when the descriptor failed for good.
bool readEvents(int fd, const std::string& folder, std::vector<FolderEvent>& pending) {
    // Aligned because the events are read in place, and large enough for at least one event with
    // the longest name, without which read would fail.
    alignas(inotify_event) std::array<char, 16384> buffer{};
    for (;;) {
        const ssize_t count = ::read(fd, buffer.data(), buffer.size());
        if (count < 0) {
            if (errno == EINTR)
                continue;
            // An empty queue is the normal way out of the loop, which needs the descriptor to be
            // non-blocking; other errors end the reader.
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        if (count == 0)
            return true;
        for (ssize_t offset = 0; offset < count;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + offset);
            // Moved on before the filter below, so a skipped event cannot hold the loop in place.
            // The length counts the NUL padding: a 3-letter name padded to 16 bytes advances 32.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            const std::uint32_t flags = flagsOf(event->mask);
            if (event->len == 0 || flags == 0)
                continue;
            pending.push_back({folder + "/" + std::string(event->name), flags});
        }
    }
}

void deliver(const FolderWatcher::State& state, std::vector<FolderEvent> events) {
    state.queue.async(
        [handler = state.handler, events = std::move(events)] { (*handler)(events); });
}

void readLoop(const std::shared_ptr<FolderWatcher::State>& state, int inotifyFd, int wakeFd) {
    std::vector<FolderEvent> pending;
    // No hand-over yet: the first event goes out at once.
    auto lastDelivery = state->clock() - state->latency;
    for (;;) {
        int timeout = -1;
        if (!pending.empty()) {
            // With a latency of 500 ms, a hand-over at 1000 and the clock at 1200, the wait is 300
            // ms. A time already past becomes 0, since a negative timeout would make poll wait
            // without end.
            const auto due = lastDelivery + state->latency;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(due - state->clock());
            timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
        }
        std::array<pollfd, 2> fds{{{inotifyFd, POLLIN, 0}, {wakeFd, POLLIN, 0}}};
        const int ready = ::poll(fds.data(), fds.size(), timeout);
        if (ready < 0 && errno != EINTR)
            return;
        // Once told to end, the reader leaves without handing over what is pending. The eventfd is
        // not read back, so the signal stays up.
        if (fds[1].revents != 0)
            return;
        // Looked at before reading, so whatever happened before the latency ran out goes
        // out in the same hand-over.
        const bool due = state->clock() >= lastDelivery + state->latency;
        if ((fds[0].revents & POLLIN) != 0 && !readEvents(inotifyFd, state->folder, pending))
            return;
        if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
            return;
        if (!pending.empty() && due) {
            deliver(*state, std::exchange(pending, {}));
            lastDelivery = state->clock();
        }
    }
}

}  // namespace

FolderWatcher::FolderWatcher(std::string folder, DispatchQueue queue, Handler handler,
                             std::chrono::milliseconds latency, Clock clock)
    : state_(std::make_shared<State>(std::move(folder), std::move(queue), std::move(handler),
                                     latency, std::move(clock))) {}

FolderWatcher::~FolderWatcher() {
    stop();
}

bool FolderWatcher::start() {
    std::lock_guard lock(state_->mutex);
    if (state_->watching)
        return true;
    UniqueFd inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    UniqueFd wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    // c_str() would end at an embedded NUL and watch another path.
    if (!inotify || !wake || state_->folder.find('\0') != std::string::npos)
        return false;
    if (::inotify_add_watch(inotify.get(), state_->folder.c_str(),
                            IN_CREATE | IN_MOVED_TO | IN_ONLYDIR) < 0) {
        return false;
    }
    // The numbers stay valid after the moves below, which pass on ownership and leave the
    // descriptors open.
    state_->reader = std::thread(readLoop, state_, inotify.get(), wake.get());
    state_->inotify = std::move(inotify);
    state_->wake = std::move(wake);
    state_->watching = true;
    return true;
}

void FolderWatcher::stop() {
    std::thread reader;
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->watching)
            return;
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(state_->wake.get(), &one, sizeof one);
        // Taken out so that the join runs without the mutex, and isWatching() need not wait for
        // it.
        reader = std::move(state_->reader);
        state_->watching = false;
    }
    reader.join();
    std::lock_guard lock(state_->mutex);
    state_->inotify.reset();
    state_->wake.reset();
}

bool FolderWatcher::isWatching() const {
    std::lock_guard lock(state_->mutex);
    return state_->watching;
}

}  // namespace brivane::platform
