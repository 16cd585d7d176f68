/*
 * Reads are gathered by queue() and handed back by wait(), each known by its tag. With a working
 * ring, queue() writes a submission entry at once, but the kernel is told of it only in wait(),
 * where enter() sends the entries and blocks and reap() matches completions to queued_ by tag.
 * Without a ring, or once broken_ is set, wait() makes newly queued reads with pread. Falling back
 * half way rests on queued_ keeping the order of queueing: its last toSubmit reads are the ones
 * not yet sent.
 */
#include "platform/fs/batch_read.h"

#include <linux/io_uring.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace brivane::platform {

namespace {

int ringSetup(unsigned entries, io_uring_params& params) {
    return static_cast<int>(::syscall(__NR_io_uring_setup, entries, &params));
}

// Returns how many entries the kernel took, or -1 with errno set. Without IORING_ENTER_GETEVENTS
// the kernel would not wait for completions.
int ringEnter(int fd, unsigned submit, unsigned wait) {
    return static_cast<int>(::syscall(__NR_io_uring_enter, fd, submit, wait,
                                      wait > 0 ? IORING_ENTER_GETEVENTS : 0, nullptr, 0));
}

// Reads `length` bytes at `offset` the plain way, as a ring would have.
std::int64_t readAlone(int fd, void* buffer, std::size_t length, std::int64_t offset) {
    // An error comes back as a negative errno, the form a ring's completion carries, so wait() can
    // store either outcome unchanged. A short count is returned as it is.
    for (;;) {
        const ssize_t count = ::pread(fd, buffer, length, static_cast<off_t>(offset));
        if (count >= 0)
            return count;
        if (errno != EINTR)
            return -errno;
    }
}

}  // namespace

// The submission and completion rings shared with the kernel.
struct BatchReader::Ring {
    int fd = -1;
    // MAP_FAILED, not null, marks a mapping that was not made, so the destructor can undo an
    // open() that stopped half way.
    void* sqMap = MAP_FAILED;
    std::size_t sqMapSize = 0;
    void* cqMap = MAP_FAILED;
    std::size_t cqMapSize = 0;
    io_uring_sqe* sqes = static_cast<io_uring_sqe*>(MAP_FAILED);
    std::size_t sqesSize = 0;
    unsigned* sqTail = nullptr;
    unsigned sqMask = 0;
    unsigned* sqArray = nullptr;
    unsigned* cqHead = nullptr;
    unsigned* cqTail = nullptr;
    unsigned cqMask = 0;
    io_uring_cqe* cqes = nullptr;
    // Entries published through sqTail that the kernel has not yet taken.
    unsigned toSubmit = 0;

    bool open(unsigned entries) {
        io_uring_params params{};
        fd = ringSetup(entries, params);
        // The kernel rounds the size up to a power of two: a depth of 5 gives 8 entries and a mask
        // of 7.
        if (fd < 0 || params.sq_entries < entries)
            return false;
        sqMapSize = params.sq_off.array + params.sq_entries * sizeof(unsigned);
        cqMapSize = params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe);
        const bool single = (params.features & IORING_FEAT_SINGLE_MMAP) != 0;
        // Both rings then lie in one mapping, which must be long enough for the one that ends
        // last.
        if (single)
            sqMapSize = cqMapSize = std::max(sqMapSize, cqMapSize);
        sqMap = ::mmap(nullptr, sqMapSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd,
                       IORING_OFF_SQ_RING);
        if (sqMap == MAP_FAILED)
            return false;
        if (single) {
            cqMap = sqMap;
        } else {
            cqMap = ::mmap(nullptr, cqMapSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE,
                           fd, IORING_OFF_CQ_RING);
            if (cqMap == MAP_FAILED)
                return false;
        }
        sqesSize = params.sq_entries * sizeof(io_uring_sqe);
        sqes = static_cast<io_uring_sqe*>(::mmap(nullptr, sqesSize, PROT_READ | PROT_WRITE,
                                                 MAP_SHARED | MAP_POPULATE, fd, IORING_OFF_SQES));
        if (sqes == MAP_FAILED)
            return false;
        auto* sq = static_cast<char*>(sqMap);
        auto* cq = static_cast<char*>(cqMap);
        sqTail = reinterpret_cast<unsigned*>(sq + params.sq_off.tail);
        sqMask = *reinterpret_cast<unsigned*>(sq + params.sq_off.ring_mask);
        sqArray = reinterpret_cast<unsigned*>(sq + params.sq_off.array);
        cqHead = reinterpret_cast<unsigned*>(cq + params.cq_off.head);
        cqTail = reinterpret_cast<unsigned*>(cq + params.cq_off.tail);
        cqMask = *reinterpret_cast<unsigned*>(cq + params.cq_off.ring_mask);
        cqes = reinterpret_cast<io_uring_cqe*>(cq + params.cq_off.cqes);
        return true;
    }

    ~Ring() {
        if (sqes != MAP_FAILED)
            ::munmap(sqes, sqesSize);
        // With a single mapping both pointers are equal, and it must be unmapped only once.
        if (cqMap != MAP_FAILED && cqMap != sqMap)
            ::munmap(cqMap, cqMapSize);
        if (sqMap != MAP_FAILED)
            ::munmap(sqMap, sqMapSize);
        if (fd >= 0)
            ::close(fd);
    }

    // Only this thread writes the submission tail; the kernel reads it.
    void add(int file, void* buffer, std::size_t length, std::int64_t offset, std::uint64_t tag) {
        // The tail counts on without being wrapped; only the mask turns it into a slot, so with 8
        // entries a tail of 9 uses slot 1. Nothing here checks for a full ring: that rests on the
        // caller keeping to depth().
        const unsigned tail = *sqTail;
        const unsigned index = tail & sqMask;
        io_uring_sqe& sqe = sqes[index];
        // Slots are used again, so fields of an earlier read must not linger.
        std::memset(&sqe, 0, sizeof sqe);
        sqe.opcode = IORING_OP_READ;
        sqe.fd = file;
        sqe.addr = reinterpret_cast<std::uint64_t>(buffer);
        sqe.len = static_cast<std::uint32_t>(length);
        sqe.off = static_cast<std::uint64_t>(offset);
        sqe.user_data = tag;
        sqArray[index] = index;
        // Published last, with release order, so the kernel cannot see the new tail before the
        // entry is filled in.
        __atomic_store_n(sqTail, tail + 1, __ATOMIC_RELEASE);
        ++toSubmit;
    }

    // Sends the unsent reads and waits for one read to end. False when the system took
    // none of the unsent ones.
    bool enter() {
        for (;;) {
            const int taken = ringEnter(fd, toSubmit, 1);
            if (taken >= 0) {
                // The kernel may take only some: with 5 unsent and 2 taken, 3 remain and the loop
                // sends those. If that then fails, toSubmit still tells which reads were never
                // sent.
                toSubmit -= std::min(toSubmit, static_cast<unsigned>(taken));
                if (toSubmit == 0)
                    return true;
                continue;  // the rest next
            }
            if (errno != EINTR && errno != EAGAIN && errno != EBUSY)
                return false;
        }
    }

    // Waits for one read to end, sending nothing.
    void awaitOne() {
        while (ringEnter(fd, 0, 1) < 0 && errno == EINTR) {
        }
    }

    template <typename Ended>
    void reap(const Ended& ended) {
        unsigned head = *cqHead;
        // Acquire order makes the completions up to this tail readable. Comparing with != rather
        // than < keeps the loop right when the counters wrap.
        const unsigned tail = __atomic_load_n(cqTail, __ATOMIC_ACQUIRE);
        for (; head != tail; ++head) {
            const io_uring_cqe& cqe = cqes[head & cqMask];
            ended(cqe.user_data, cqe.res);
        }
        // Moved only after every completion was handled, since the kernel may reuse the slots
        // behind the head.
        __atomic_store_n(cqHead, head, __ATOMIC_RELEASE);
    }
};

BatchReader::BatchReader(unsigned depth) : depth_(depth == 0 ? 1 : depth) {
    queued_.reserve(depth_);
    // One read at a time gains nothing from a ring.
    if (depth_ > 1) {
        auto ring = std::make_unique<Ring>();
        // A ring that cannot be opened is dropped, which leaves ring_ null and every read to
        // pread.
        if (ring->open(depth_))
            ring_ = std::move(ring);
    }
}

BatchReader::~BatchReader() {
    // The kernel may still write into the buffers of reads it took: wait them out.
    const auto inRing = [&] {
        // Unsent reads are marked inRing too, but the kernel never saw them and they will never
        // end. With 5 marked and 2 unsent, 3 are waited for.
        return std::count_if(queued_.begin(), queued_.end(),
                             [](const Queued& read) { return read.inRing; }) -
               static_cast<std::ptrdiff_t>(ring_ ? ring_->toSubmit : 0);
    };
    while (ring_ && inRing() > 0) {
        ring_->awaitOne();
        ring_->reap([&](std::uint64_t tag, int) { forget(tag); });
    }
}

void BatchReader::forget(std::uint64_t tag) {
    for (std::size_t i = 0; i < queued_.size(); ++i) {
        // Tags must differ among the reads in the ring: of two alike, the one queued first is
        // dropped.
        if (queued_[i].inRing && queued_[i].tag == tag) {
            queued_.erase(queued_.begin() + static_cast<std::ptrdiff_t>(i));
            --pending_;
            return;
        }
    }
}

void BatchReader::queue(int fd, void* buffer, std::size_t length, std::int64_t offset,
                        std::uint64_t tag) {
    const bool ring = ring_ && !broken_;
    ++pending_;
    queued_.push_back({fd, buffer, length, offset, tag, ring});
    if (ring)
        ring_->add(fd, buffer, length, offset, tag);
}

void BatchReader::wait(std::vector<Done>& done) {
    if (pending_ == 0)
        return;
    const std::size_t before = done.size();
    const auto ended = [&](std::uint64_t tag, int result) {
        // A kernel whose rings know no plain read refuses each one: it is made alone, and
        // so is every read from now on.
        std::int64_t outcome = result;
        if (result == -EINVAL || result == -EOPNOTSUPP) {
            broken_ = true;
            // The read's buffer and offset are known only from queued_, so it is looked up before
            // forget() drops it.
            for (const Queued& read : queued_) {
                if (read.inRing && read.tag == tag) {
                    outcome = readAlone(read.fd, read.buffer, read.length, read.offset);
                    break;
                }
            }
        }
        done.push_back({tag, outcome});
        forget(tag);
    };
    if (ring_ && !broken_) {
        if (ring_->enter()) {
            ring_->reap(ended);
            return;
        }
        // The system took none of the unsent reads, the last ones queued: they are made
        // alone, as is every read from now on; those it took are still waited for.
        broken_ = true;
        // With 6 reads queued and 2 unsent, those at 4 and 5 leave the ring and are made by the
        // loop below.
        for (std::size_t i = queued_.size() - ring_->toSubmit; i < queued_.size(); ++i)
            queued_[i].inRing = false;
        // Their entries still lie in the ring, but awaitOne() submits 0, so the kernel does not
        // pick them up and read into the buffers a second time.
        ring_->toSubmit = 0;
    }
    for (std::size_t i = 0; i < queued_.size();) {
        const Queued read = queued_[i];
        if (read.inRing) {
            ++i;
            continue;
        }
        done.push_back({read.tag, readAlone(read.fd, read.buffer, read.length, read.offset)});
        // Erasing moves the next read to `i`, so the index stays.
        queued_.erase(queued_.begin() + static_cast<std::ptrdiff_t>(i));
        --pending_;
    }
    // Blocks only when no read was made alone above, since one ended read is enough to return.
    // Reads the ring took before it broke are collected here, over later calls if need be.
    if (done.size() == before && ring_ && pending_ > 0) {
        ring_->awaitOne();
        ring_->reap(ended);
    }
}

}  // namespace brivane::platform
