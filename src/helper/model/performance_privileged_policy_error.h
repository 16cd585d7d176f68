// Why the privileged command policy refused a request or an action plan. The message
// is what the user reads, and what the helper sends back as the reply's error text.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/error.h"

namespace brivane {

class PerformancePrivilegedPolicyError : public Error {
  public:
    enum class Kind : std::uint8_t {
        unsupportedAction,  // an action plan with no privileged operation
        invalidCommand,     // a missing or unexpected executable path
        invalidArguments,   // arguments, scripts, numbers or domains that do not fit
        unsafePath,         // a volume or plist path outside the allowed places
    };

    PerformancePrivilegedPolicyError(Kind kind, const std::string& message)
        : Error(message), kind_(kind) {}

    static PerformancePrivilegedPolicyError unsupportedAction(const std::string& message) {
        return {Kind::unsupportedAction, message};
    }
    static PerformancePrivilegedPolicyError invalidCommand(const std::string& message) {
        return {Kind::invalidCommand, message};
    }
    static PerformancePrivilegedPolicyError invalidArguments(const std::string& message) {
        return {Kind::invalidArguments, message};
    }
    static PerformancePrivilegedPolicyError unsafePath(const std::string& message) {
        return {Kind::unsafePath, message};
    }

    Kind kind() const { return kind_; }
    std::string message() const { return what(); }

  private:
    Kind kind_;
};

}  // namespace brivane
