// One lock per backup root for the whole process: a thinning, restore or purge holds it
// from its request until its work has really returned, whichever view model started it,
// so two never touch the same backups at once and an expiry purge never runs under one.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/core/uuid.h"

namespace brivane {

class UniversalBinaryBackupLock : public std::enable_shared_from_this<UniversalBinaryBackupLock> {
  public:
    enum class Operation { thinning, restore, purge, purgeAll, expiryPurge };

    // Released when destroyed, on any thread.
    class Hold {
      public:
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        Operation operation() const { return operation_; }

      private:
        friend class UniversalBinaryBackupLock;
        Hold(std::shared_ptr<UniversalBinaryBackupLock> lock, Operation operation)
            : lock_(std::move(lock)), operation_(operation) {}
        std::shared_ptr<UniversalBinaryBackupLock> lock_;
        Operation operation_;
    };

    // The process's lock of the root (standardised path), made on first use.
    static std::shared_ptr<UniversalBinaryBackupLock> forRoot(const std::string& backupRoot);

    // None while another operation holds the root.
    std::unique_ptr<Hold> tryAcquire(Operation operation,
                                     std::optional<platform::Uuid> receipt = std::nullopt);
    bool isHeld() const;
    std::optional<Operation> heldBy() const;
    // The receipt the holder works on, if any.
    std::optional<platform::Uuid> heldReceipt() const;

    explicit UniversalBinaryBackupLock(std::string root) : root_(std::move(root)) {}
    const std::string& root() const { return root_; }

  private:
    void release();

    const std::string root_;
    mutable std::mutex mutex_;
    std::optional<Operation> holder_;
    std::optional<platform::Uuid> receipt_;
};

}  // namespace brivane
