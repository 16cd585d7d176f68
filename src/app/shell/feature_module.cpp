/*
 * Looks the text up again on each call and keeps no copy.
 */
#include "app/shell/feature_module.h"

#include "platform/text/localization.h"

namespace brivane::shell {

std::string notAvailableYetText() {
    return platform::L("app.feature.not_available_yet", "Not available yet");
}

}  // namespace brivane::shell
