// The refusal of a coordinator that has no helper to run commands through.
#pragma once

#include <string>

#include "helper/model/debug_text.h"
#include "platform/core/error.h"

namespace brivane {

class PerformanceLiveExecutionError : public Error {
  public:
    static PerformanceLiveExecutionError liveExecutionDisabled(const std::string& reason) {
        return PerformanceLiveExecutionError(reason);
    }
    const std::string& reason() const { return reason_; }
    // liveExecutionDisabled("…"), as the value prints.
    std::string debugDescription() const {
        return "liveExecutionDisabled(" + debugQuoted(reason_) + ")";
    }

  private:
    explicit PerformanceLiveExecutionError(const std::string& reason)
        : Error(reason), reason_(reason) {}
    std::string reason_;
};

}  // namespace brivane
