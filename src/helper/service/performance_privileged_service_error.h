// The service core's failure for one request: which request, what it asked for, the
// reserved status to answer with and the message that becomes the reply's error text.
#pragma once

#include <cstdint>
#include <string>

#include "helper/model/performance_privileged_capability.h"
#include "platform/core/error.h"
#include "platform/core/uuid.h"

namespace brivane {

class PerformancePrivilegedServiceError : public Error {
  public:
    PerformancePrivilegedServiceError(platform::Uuid requestID,
                                      PerformancePrivilegedCapability capability,
                                      std::int32_t terminationStatus, const std::string& message)
        : Error(message),
          requestID_(requestID),
          capability_(capability),
          terminationStatus_(terminationStatus) {}

    const platform::Uuid& requestID() const { return requestID_; }
    PerformancePrivilegedCapability capability() const { return capability_; }
    std::int32_t terminationStatus() const { return terminationStatus_; }
    std::string message() const { return what(); }

  private:
    platform::Uuid requestID_;
    PerformancePrivilegedCapability capability_;
    std::int32_t terminationStatus_;
};

}  // namespace brivane
