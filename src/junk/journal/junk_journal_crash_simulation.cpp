#include "junk/journal/junk_journal_crash_simulation.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "junk/journal/junk_removal_audit_store.h"
#include "platform/core/file_url.h"
#include "platform/core/locations.h"
#include "platform/core/uuid.h"

namespace brivane {

namespace {

constexpr std::string_view kOrigin = "crashsim";
constexpr std::int64_t kSimulatedBytes = 4096;

}  // namespace

std::string junkJournalCrashSimulationPath() {
    const char* configured = std::getenv(kJunkWalCrashSimulationPathVariable);
    if (configured != nullptr && *configured != '\0')
        return platform::FileURL(configured).path();
    return platform::temporaryDirectory() + "/brivane-junk-wal-crashsim.jsonl";
}

int runJunkJournalCrashSimulation() {
    const std::string path = junkJournalCrashSimulationPath();
    // A store of its own, so nothing of the shared journal's state is involved; the
    // simulation needs no salt that lasts.
    JunkRemovalAuditStore store(path, [] { return std::string("crashsim"); });
    const platform::Uuid runID = platform::Uuid::random();
    const platform::FileURL item(platform::temporaryDirectory() + "/brivane-crashsim-item");

    JunkRemovalAuditEvent attempt = makeAuditEventHeader(runID, kOrigin, kAuditKindAttempting);
    attempt.durabilityTier = std::string(rawValue(JunkRemovalAuditDurabilityTier::critical));
    attempt.pathHash = store.pathHash(item);
    attempt.category = "crashsim";
    attempt.estimatedBytes = kSimulatedBytes;

    if (!store.recordRunStart(runID, kOrigin, 1, kSimulatedBytes) ||
        !store.appendEvent(attempt, JunkRemovalAuditDurabilityTier::critical)) {
        std::fprintf(stderr, "junk journal crash simulation: could not write %s\n", path.c_str());
        return 1;
    }
    std::fflush(nullptr);
    ::kill(::getpid(), SIGKILL);
    // Only reached if the signal could not be sent.
    std::fprintf(stderr, "junk journal crash simulation: the process could not kill itself\n");
    return 1;
}

}  // namespace brivane
