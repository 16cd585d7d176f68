// How a login item can be removed: through System Events scripting, or only by
// sending the user to the settings pane when the item is known from the
// background-task records alone.
#pragma once

#include <string>
#include <variant>

namespace brivane {

struct LoginItemOrigin {
    struct AppleScript {
        std::string name;
        std::string path;
        bool operator==(const AppleScript&) const = default;
    };
    struct BtmOnly {
        std::string identifier;
        std::string deeplinkURL;
        bool operator==(const BtmOnly&) const = default;
    };

    std::variant<AppleScript, BtmOnly> value{};

    static LoginItemOrigin appleScript(std::string name, std::string path) {
        return {AppleScript{std::move(name), std::move(path)}};
    }
    static LoginItemOrigin btmOnly(std::string identifier, std::string deeplinkURL) {
        return {BtmOnly{std::move(identifier), std::move(deeplinkURL)}};
    }

    // Only a scriptable item can be removed by the application itself.
    bool isExecutable() const { return std::holds_alternative<AppleScript>(value); }

    bool operator==(const LoginItemOrigin&) const = default;
};

}  // namespace brivane
