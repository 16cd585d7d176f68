/*
 * Builds one constant map of bundle keys and string values on the first call and gives each caller
 * a reference to that same object, so a caller that wants to keep or change entries needs its own
 * copy.
 */
#include "helper/daemon/helper_info_dictionary.h"

namespace brivane {

const std::map<std::string, std::string>& helperInfoDictionary() {
    static const std::map<std::string, std::string> dictionary{
        {"CFBundleDevelopmentRegion", "en"},
        {"CFBundleExecutable", "com.brivane.performance.privileged-helper"},
        {"CFBundleIdentifier", "com.brivane.performance.privileged-helper"},
        {"CFBundleInfoDictionaryVersion", "6.0"},
        {"CFBundleName", "Brivane Performance Privileged Helper"},
        {"CFBundlePackageType", "XPC!"},
        {"CFBundleShortVersionString", "0.2.6"},
        {"CFBundleVersion", "8"},
    };
    return dictionary;
}

}  // namespace brivane
