// The launch option that proves the journal survives a crash: it writes a run start and
// one attempt (the attempt on the storage device) to a scratch journal, then kills its
// own process, leaving a run the next start must find interrupted.
#pragma once

#include <string>

namespace brivane {

// The journal to write; a scratch file in the temporary folder when unset or empty.
inline constexpr const char* kJunkWalCrashSimulationPathVariable = "BRIVANE_WAL_CRASHSIM_PATH";

// The journal the simulation writes, from the environment.
std::string junkJournalCrashSimulationPath();

// Does not return when the events were written: the process ends by SIGKILL. When they
// could not be written it says so on standard error and returns 1.
int runJunkJournalCrashSimulation();

}  // namespace brivane
