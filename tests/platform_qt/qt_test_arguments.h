// The command line the tests of this folder give the application objects they make.
#pragma once

namespace brivane::testing {

inline int qtArgc = 1;
inline char qtProgramName[] = "platform_qt_tests";
inline char* qtArgv[] = {qtProgramName, nullptr};

}  // namespace brivane::testing
