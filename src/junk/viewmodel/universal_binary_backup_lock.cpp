/*
 * Serialises work on a backup root without blocking: forRoot finds the shared lock, tryAcquire
 * marks it held and returns a token, and destroying that token clears the mark. The mutex guards
 * only the holder fields and is never kept for the length of an operation.
 */
#include "junk/viewmodel/universal_binary_backup_lock.h"

#include <map>

#include "platform/core/file_url.h"

namespace brivane {

UniversalBinaryBackupLock::Hold::~Hold() {
    lock_->release();
}

std::shared_ptr<UniversalBinaryBackupLock> UniversalBinaryBackupLock::forRoot(
    const std::string& backupRoot) {
    static std::mutex registryMutex;
    static std::map<std::string, std::shared_ptr<UniversalBinaryBackupLock>> registry;
    // Spellings that standardise to the same path must meet at one lock, so the key is
    // standardised first.
    const std::string key = platform::standardizePath(backupRoot);
    std::lock_guard guard(registryMutex);
    // A new key yields a null pointer, which is filled while the registry mutex is still held.
    auto& lock = registry[key];
    if (!lock)
        lock = std::make_shared<UniversalBinaryBackupLock>(key);
    return lock;
}

std::unique_ptr<UniversalBinaryBackupLock::Hold> UniversalBinaryBackupLock::tryAcquire(
    Operation operation, std::optional<platform::Uuid> receipt) {
    {
        // Test and mark share one critical section, so two callers cannot both find the root free.
        std::lock_guard guard(mutex_);
        if (holder_)
            return nullptr;
        holder_ = operation;
        receipt_ = receipt;
    }
    return std::unique_ptr<Hold>(new Hold(shared_from_this(), operation));
}

bool UniversalBinaryBackupLock::isHeld() const {
    std::lock_guard guard(mutex_);
    return holder_.has_value();
}

std::optional<UniversalBinaryBackupLock::Operation> UniversalBinaryBackupLock::heldBy() const {
    std::lock_guard guard(mutex_);
    return holder_;
}

std::optional<platform::Uuid> UniversalBinaryBackupLock::heldReceipt() const {
    std::lock_guard guard(mutex_);
    return receipt_;
}

void UniversalBinaryBackupLock::release() {
    std::lock_guard guard(mutex_);
    holder_.reset();
    receipt_.reset();
}

}  // namespace brivane
