/*
 * Builds the error's full text from the reason and its place, and keeps both parts separately for
 * callers.
 */
#include "helper/model/performance_decoding_error.h"

namespace brivane {

namespace {

// "Bad value" at "operation" becomes "Bad value (at operation)"; an empty path adds nothing.
std::string describe(const std::string& codingPath, const std::string& debugDescription) {
    if (codingPath.empty())
        return debugDescription;
    return debugDescription + " (at " + codingPath + ")";
}

}  // namespace

// The base is initialised first, so describe reads both strings before the members move from them.
PerformanceDecodingError::PerformanceDecodingError(Kind kind, std::string codingPath,
                                                   std::string debugDescription)
    : Error(describe(codingPath, debugDescription)),
      kind_(kind),
      codingPath_(std::move(codingPath)),
      debugDescription_(std::move(debugDescription)) {}

}  // namespace brivane
