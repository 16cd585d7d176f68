// The mails to support, handed to the user's mail application as "mailto" URLs: the
// feedback mail with the version and system footer, and the diagnostics mail that asks
// for the saved report as an attachment. Neither carries a file path.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/preferences/app_version.h"

namespace brivane {

// The recipient of both mails, shown on the preferences page.
inline constexpr std::string_view kDefaultSupportAddress = "support@brivane.com";

// "mailto:<address>?subject=...&body=...", the values percent-encoded; none for an
// address that is empty or has no "@".
std::optional<std::string> mailtoURL(std::string_view address, std::string_view subject,
                                     std::string_view body);

std::string feedbackMailSubject();
// Two line breaks first, so the user writes above the footer.
std::string feedbackMailBody(const AppVersion& version, std::string_view system);
std::optional<std::string> feedbackMailURL(std::string_view address, const AppVersion& version,
                                           std::string_view system);

std::optional<std::string> diagnosticsMailURL(std::string_view address);

}  // namespace brivane
