// The headless end-to-end test of thinning, run by the launch option
// "--brivane-universal-binary-validation": it builds a small two-architecture
// application in a fresh temporary folder, then checks the hard-link refusal, a thinning
// kept for seven days, its restore and a thinning purged at once.
#pragma once

#include <string>
#include <vector>

#include "junk/binaries/universal_binary_thinner.h"

namespace brivane {

struct UniversalBinaryValidationTools {
    std::string xcrunPath;  // "/usr/bin/xcrun" under the system root
    UniversalBinaryTools thinning = UniversalBinaryTools::standard();

    static UniversalBinaryValidationTools standard();
};

// The failure messages in the order found; empty means the test passed. A step that
// throws ends the test with one "fixture: " message after those found so far.
std::vector<std::string> universalBinaryValidationFailures(
    const UniversalBinaryValidationTools& tools = UniversalBinaryValidationTools::standard());

}  // namespace brivane
