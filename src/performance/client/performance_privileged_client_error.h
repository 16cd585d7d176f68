// Why a privileged request did not come back with an answer to it. The text is the
// user-readable description, unchanged.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/error.h"

namespace brivane {

class PerformancePrivilegedClientError : public Error {
  public:
    enum class Case : std::uint8_t {
        helperUnavailable,
        invalidConfiguration,
        invalidExecutionContext,
        responseMismatch,
        timeout,
    };

    PerformancePrivilegedClientError(Case errorCase, const std::string& text)
        : Error(text), case_(errorCase) {}

    static PerformancePrivilegedClientError helperUnavailable(const std::string& text) {
        return {Case::helperUnavailable, text};
    }
    static PerformancePrivilegedClientError invalidConfiguration(const std::string& text) {
        return {Case::invalidConfiguration, text};
    }
    static PerformancePrivilegedClientError invalidExecutionContext(const std::string& text) {
        return {Case::invalidExecutionContext, text};
    }
    static PerformancePrivilegedClientError responseMismatch(const std::string& text) {
        return {Case::responseMismatch, text};
    }
    static PerformancePrivilegedClientError timeout(const std::string& text) {
        return {Case::timeout, text};
    }

    Case errorCase() const { return case_; }
    // The case and its text as a value prints: helperUnavailable("…").
    std::string debugDescription() const;

  private:
    Case case_;
};

}  // namespace brivane
