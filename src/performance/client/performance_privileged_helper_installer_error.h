// Why the installer did not register or unregister the helper.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/error.h"

namespace brivane {

class PerformancePrivilegedHelperInstallerError : public Error {
  public:
    enum class Case : std::uint8_t { invalidBundle, registrationFailed, unregistrationFailed };

    // "Privileged helper bundle is invalid: " and the failures joined by single spaces.
    static PerformancePrivilegedHelperInstallerError invalidBundle(
        std::vector<std::string> failures);
    // "Privileged helper registration failed: " and the text.
    static PerformancePrivilegedHelperInstallerError registrationFailed(const std::string& text);
    // "Privileged helper unregistration failed: " and the text.
    static PerformancePrivilegedHelperInstallerError unregistrationFailed(const std::string& text);

    Case errorCase() const { return case_; }
    // The bundle's failures (invalidBundle) or the platform's text (the others).
    const std::vector<std::string>& failures() const { return failures_; }
    const std::string& text() const { return text_; }
    // As a value prints: registrationFailed("…"), invalidBundle(["…"]).
    std::string debugDescription() const;

  private:
    PerformancePrivilegedHelperInstallerError(Case errorCase, const std::string& description,
                                              std::vector<std::string> failures, std::string text)
        : Error(description),
          case_(errorCase),
          failures_(std::move(failures)),
          text_(std::move(text)) {}

    Case case_;
    std::vector<std::string> failures_;
    std::string text_;
};

}  // namespace brivane
