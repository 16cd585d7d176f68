// The launch option that proves the journal survives a crash: it writes a run start and
// one attempt (the attempt on the storage device) to a scratch journal, then kills its
// own process, leaving a run the next start must find interrupted.
#pragma once

#include <optional>
#include <string>

namespace brivane {

// The journal to write; when unset or empty, a journal in a fresh private folder of the
// temporary folder.
inline constexpr const char* kJunkWalCrashSimulationPathVariable = "BRIVANE_WAL_CRASHSIM_PATH";
inline constexpr const char* kJunkWalCrashSimulationFileName = "brivane-wal-crashsim.jsonl";
// The item the simulated run was removing; only its path hash is written.
inline constexpr const char* kJunkWalCrashSimulationTarget = "/tmp/brivane-crashsim-target";
// The built-in salt of the simulation's path hashes.
inline constexpr const char* kJunkWalCrashSimulationSalt = "crashsim";

// The journal named by the environment, made absolute; none when the variable is unset.
std::optional<std::string> configuredJunkJournalCrashSimulationPath();
// The default journal: the file name in a new folder below `temporaryFolder` that only
// this user can enter (mode 0700), so nobody can have planted anything at its name.
// None when the folder cannot be made.
std::optional<std::string> makePrivateJunkJournalCrashSimulationPath(
    const std::string& temporaryFolder);

// Does not return when the events were written: the process ends by SIGKILL. When they
// could not be written it says so on standard error and returns 1.
int runJunkJournalCrashSimulation();

}  // namespace brivane
