// Why a wire message, or another JSON form that is read strictly, could not be read:
// the kind of failure, where it happened, and a debug text the helper passes on.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/error.h"

namespace brivane {

class PerformanceDecodingError : public Error {
  public:
    enum class Kind : std::uint8_t {
        typeMismatch,   // a value of another JSON type, or an operation naming 0 or 2+ cases
        valueNotFound,  // null where a value is required
        keyNotFound,    // a required member is missing
        dataCorrupted,  // not JSON, a bad UUID, an unknown capability, a number out of range
    };

    PerformanceDecodingError(Kind kind, std::string codingPath, std::string debugDescription);

    Kind kind() const { return kind_; }
    // Member names from the top, joined by ".": "operation.reindexSpotlight.volumePath".
    const std::string& codingPath() const { return codingPath_; }
    // The bare reason, e.g. "Invalid number of keys found, expected one.".
    const std::string& debugDescription() const { return debugDescription_; }

  private:
    Kind kind_;
    std::string codingPath_;
    std::string debugDescription_;
};

}  // namespace brivane
