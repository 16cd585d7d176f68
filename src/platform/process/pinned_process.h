// A process held by a pidfd, so every signal and every "has it ended" question reaches
// the process that was checked, never a stranger that later got its pid.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/unique_fd.h"

namespace brivane::platform {

class PinnedProcess {
  public:
    // Pins `pid`, then reads what it runs (as the process list shows it) and keeps it
    // only when `accepts` says yes to that executable. No value when the process is
    // gone, is this process, cannot be pinned (no pidfds here) or is refused.
    static std::optional<PinnedProcess> pin(
        pid_t pid, const std::function<bool(const std::string& executablePath)>& accepts);

    pid_t pid() const { return pid_; }
    const std::string& executablePath() const { return executablePath_; }

    // False when the signal could not be sent (the process has ended, or is not ours).
    bool sendSignal(int signal) const;
    // Whether the process has ended (an unreaped child counts as ended).
    bool hasExited() const;

  private:
    PinnedProcess(pid_t pid, UniqueFd pidfd, std::string executablePath)
        : pid_(pid),
          pidfd_(std::make_shared<UniqueFd>(std::move(pidfd))),
          executablePath_(std::move(executablePath)) {}

    pid_t pid_ = 0;
    std::shared_ptr<UniqueFd> pidfd_;
    std::string executablePath_;
};

}  // namespace brivane::platform
