// What a scan throws when it stops because it was cancelled, as distinct from a
// failure: callers drop its work without reporting an error.
#pragma once

#include "platform/core/error.h"

namespace brivane {

class CancellationError : public Error {
  public:
    CancellationError() : Error("The operation was cancelled.") {}
};

}  // namespace brivane
