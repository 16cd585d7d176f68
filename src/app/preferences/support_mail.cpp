/*
 * Turns plain, localized text into complete mailto URLs. The feedback and the diagnostics builders
 * both end in mailtoURL, which checks the address and passes address, subject and body through
 * percentEncoded. Callers therefore hand in unencoded text: a "%20" passed in would come out as
 * "%2520". No state is kept between calls.
 */
#include "app/preferences/support_mail.h"

#include "platform/text/localization.h"

namespace brivane {

namespace {

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Everything but the unreserved characters (and those in `alsoKept`) as %XX of its
// UTF-8 bytes, so "&", "=", "?", "+" and "#" in a value cannot end it early.
std::string percentEncoded(std::string_view text, std::string_view alsoKept = {}) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char ch : text) {
        // Taken as unsigned first: where char is signed, a UTF-8 byte above 0x7F is negative, and
        // the shift below would index outside kHex.
        const auto c = static_cast<unsigned char>(ch);
        if (isUnreserved(c) || alsoKept.find(ch) != std::string_view::npos) {
            encoded += ch;
        } else {
            encoded += '%';
            // High four bits, then low four: "&" is 0x26 and becomes "%26", a line break is 0x0A
            // and becomes "%0A".
            encoded += kHex[c >> 4];
            encoded += kHex[c & 0x0F];
        }
    }
    return encoded;
}

}  // namespace

std::optional<std::string> mailtoURL(std::string_view address, std::string_view subject,
                                     std::string_view body) {
    if (address.empty() || address.find('@') == std::string_view::npos) {
        return std::nullopt;
    }
    // "@" stays literal in the address only; in a subject or body it becomes "%40".
    return "mailto:" + percentEncoded(address, "@") + "?subject=" + percentEncoded(subject) +
           "&body=" + percentEncoded(body);
}

std::string feedbackMailSubject() {
    return platform::L("commerce.preferences.feedback.mail.subject", "Brivane Feedback");
}

// The arguments fill the placeholders in order: short version, build, system.
std::string feedbackMailBody(const AppVersion& version, std::string_view system) {
    return platform::Lf("commerce.preferences.feedback.mail.body",
                        "\n\n--------------------\nAutomatically included for "
                        "troubleshooting:\nBrivane version: %@ (%@)\nSystem: %@",
                        version.shortVersion, version.build, std::string(system));
}

std::optional<std::string> feedbackMailURL(std::string_view address, const AppVersion& version,
                                           std::string_view system) {
    return mailtoURL(address, feedbackMailSubject(), feedbackMailBody(version, system));
}

std::optional<std::string> diagnosticsMailURL(std::string_view address) {
    return mailtoURL(
        address,
        platform::L("commerce.preferences.diagnostics.email_subject",
                    "Brivane cleanup diagnostics"),
        platform::L("commerce.preferences.diagnostics.email_body",
                    "Hi, I hit an issue with cleanup. The diagnostic report is highlighted in "
                    "Finder \u2014 please drag it in as an attachment before sending.\n\n(What "
                    "happened: )"));
}

}  // namespace brivane
