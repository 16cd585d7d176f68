#include "junk/journal/junk_journal_crash_simulation.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "junk/journal/junk_removal_audit_store.h"
#include "platform/core/file_url.h"
#include "platform/core/locations.h"
#include "platform/core/uuid.h"

namespace brivane {

namespace {

constexpr std::string_view kOrigin = "crashsim";
constexpr std::int64_t kSimulatedBytes = 1;

}  // namespace

std::optional<std::string> configuredJunkJournalCrashSimulationPath() {
    const char* configured = std::getenv(kJunkWalCrashSimulationPathVariable);
    if (configured == nullptr || *configured == '\0')
        return std::nullopt;
    return platform::FileURL(configured).path();
}

std::optional<std::string> makePrivateJunkJournalCrashSimulationPath(
    const std::string& temporaryFolder) {
    std::string pattern = temporaryFolder + "/brivane-wal-crashsim.XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp makes the folder with mode 0700, under a name nobody could foresee.
    if (::mkdtemp(buffer.data()) == nullptr)
        return std::nullopt;
    return std::string(buffer.data()) + "/" + kJunkWalCrashSimulationFileName;
}

int runJunkJournalCrashSimulation() {
    std::optional<std::string> path = configuredJunkJournalCrashSimulationPath();
    if (!path)
        path = makePrivateJunkJournalCrashSimulationPath(platform::temporaryDirectory());
    if (!path) {
        std::fprintf(stderr,
                     "junk journal crash simulation: could not make a private folder in %s: %s\n",
                     platform::temporaryDirectory().c_str(), std::strerror(errno));
        return 1;
    }
    // A store of its own, so nothing of the shared journal's state is involved; the
    // simulation needs no salt that lasts.
    JunkRemovalAuditStore store(*path, [] { return std::string(kJunkWalCrashSimulationSalt); });
    const platform::Uuid runID = platform::Uuid::random();
    const platform::FileURL target(kJunkWalCrashSimulationTarget);

    // The run start first, so the attempt is stamped no earlier than the run began.
    const bool started = store.recordRunStart(runID, kOrigin, 1, kSimulatedBytes);
    JunkRemovalAuditEvent attempt = makeAuditEventHeader(runID, kOrigin, kAuditKindAttempting);
    attempt.durabilityTier = std::string(rawValue(JunkRemovalAuditDurabilityTier::critical));
    attempt.pathHash = store.pathHash(target);
    attempt.category = "c";
    attempt.estimatedBytes = kSimulatedBytes;
    if (!started || !store.appendEvent(attempt, JunkRemovalAuditDurabilityTier::critical)) {
        std::fprintf(stderr, "junk journal crash simulation: could not write %s\n", path->c_str());
        return 1;
    }
    std::fflush(nullptr);
    ::kill(::getpid(), SIGKILL);
    // Only reached if the signal could not be sent.
    std::fprintf(stderr, "junk journal crash simulation: the process could not kill itself\n");
    return 1;
}

}  // namespace brivane
