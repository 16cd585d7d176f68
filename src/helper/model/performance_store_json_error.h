// The one shape error of the store readers. Both manifest kinds report it with the
// same text.
#pragma once

#include "platform/core/error.h"

namespace brivane {

class PerformanceStoreJSONError : public Error {
  public:
    enum class Case { invalidManifest };

    static PerformanceStoreJSONError invalidManifest() {
        return PerformanceStoreJSONError(Case::invalidManifest);
    }

    Case kind() const { return kind_; }

  private:
    explicit PerformanceStoreJSONError(Case kind)
        : Error("Invalid disabled launch item backup manifest."), kind_(kind) {}

    Case kind_;
};

}  // namespace brivane
