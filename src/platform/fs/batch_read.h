// Reads of many files kept in flight from one thread. On Linux they go through an
// io_uring: a batch costs one system call, and the disk is handed its requests together
// rather than one by one, which on a virtual disk spares a trip to the host for each.
// Elsewhere, or where the system refuses rings, each read is made on its own once the
// batch is waited for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace brivane::platform {

class BatchReader {
  public:
    // Room for `depth` reads queued or in flight at once.
    explicit BatchReader(unsigned depth);
    ~BatchReader();
    BatchReader(const BatchReader&) = delete;
    BatchReader& operator=(const BatchReader&) = delete;

    unsigned depth() const { return depth_; }
    // Reads queued or in flight, not yet handed back by wait().
    unsigned pending() const { return pending_; }

    // Queues a read of up to `length` bytes at `offset` of `fd` into `buffer`, which stay
    // valid until wait() hands it back with `tag`. At most depth() pending.
    void queue(int fd, void* buffer, std::size_t length, std::int64_t offset, std::uint64_t tag);

    struct Done {
        std::uint64_t tag = 0;
        // Bytes read (short at the end of the file, or for any other reason a read may be),
        // or the error as a negative errno.
        std::int64_t result = 0;
    };
    // Sends what was queued and waits until at least one pending read has ended; appends
    // every read that has. Returns at once when none is pending.
    void wait(std::vector<Done>& done);

  private:
    struct Ring;
    struct Queued {
        int fd;
        void* buffer;
        std::size_t length;
        std::int64_t offset;
        std::uint64_t tag;
        bool inRing;  // else made alone when waited for
    };
    // Drops the pending read of the ring's with `tag`.
    void forget(std::uint64_t tag);

    unsigned depth_;
    unsigned pending_ = 0;
    std::unique_ptr<Ring> ring_;  // none: reads made one by one
    bool broken_ = false;         // the ring refused reads: no more go to it
    std::vector<Queued> queued_;  // every pending read, in the order queued
};

}  // namespace brivane::platform
