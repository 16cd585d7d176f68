// What a clutter run throws when it is cancelled. It carries no text: a cancelled run
// is not a failure to report.
#pragma once

#include "platform/core/error.h"

namespace brivane {

class CancellationError : public Error {
  public:
    CancellationError() : Error("") {}
};

}  // namespace brivane
