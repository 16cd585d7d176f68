#include "platform/service/daemon_configuration.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/core/locations.h"
#include "platform/fs/no_follow_folder.h"
#include "platform/text/text.h"

namespace brivane::platform {

DaemonConfiguration DaemonConfiguration::parse(std::string_view text) {
    DaemonConfiguration configuration;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const std::string content = trimmingWhitespace(line);
        if (content.empty() || content.front() == '#')
            continue;
        const std::string where = "Line " + std::to_string(lineNumber) + " of the configuration ";
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            throw DaemonConfigurationError(where + "is not KEY=value.");
        const std::string key = trimmingWhitespace(line.substr(0, equals));
        if (key != clientRequirementKey) {
            throw DaemonConfigurationError(where + "has the unknown key \"" + key + "\".");
        }
        if (configuration.clientRequirement)
            throw DaemonConfigurationError(where + "repeats the key " + key + ".");
        configuration.clientRequirement = std::string(line.substr(equals + 1));
    }
    return configuration;
}

std::string DaemonConfiguration::fill(std::string_view configurationTemplate,
                                      std::string_view clientRequirement) {
    const std::size_t at = configurationTemplate.find(clientRequirementPlaceholder);
    if (at == std::string_view::npos ||
        configurationTemplate.find(clientRequirementPlaceholder, at + 1) !=
            std::string_view::npos) {
        throw DaemonConfigurationError("The configuration template must hold " +
                                       std::string(clientRequirementPlaceholder) +
                                       " exactly once.");
    }
    if (clientRequirement.find_first_of("\n\r") != std::string_view::npos)
        throw DaemonConfigurationError("The client requirement holds a line break.");
    std::string filled(configurationTemplate.substr(0, at));
    filled += clientRequirement;
    filled += configurationTemplate.substr(at + clientRequirementPlaceholder.size());
    return filled;
}

std::string daemonConfigurationFolder() {
    return systemPath("/etc/brivane");
}

std::string daemonConfigurationPath(std::string_view daemonName) {
    return daemonConfigurationFolder() + "/" + std::string(daemonName) + ".conf";
}

std::optional<DaemonConfiguration> readDaemonConfiguration(const std::string& path) {
    const auto split = splitParentPath(path);
    if (!split)
        throw DaemonConfigurationError("The configuration path " + path + " is not absolute.");
    const std::string prefix = "The configuration file " + path;
    std::string text;
    try {
        NoFollowFolder::Options options;
        options.requireTrustedChain = true;
        const NoFollowFolder folder = NoFollowFolder::open(split->parent, options);
        if (!folder.entryStatus(split->name))
            return std::nullopt;
        struct stat status {};
        text = folder.readRegularFile(split->name, DaemonConfiguration::maxFileBytes, &status);
        if (!NoFollowFolder::isTrustedStatus(status))
            throw DaemonConfigurationError(prefix + " can be changed by other users.");
        if (status.st_nlink != 1)
            throw DaemonConfigurationError(prefix + " has more than one name.");
    } catch (const NoFollowError& error) {
        if (error.errorNumber() == ENOENT)
            return std::nullopt;
        throw DaemonConfigurationError(prefix + " cannot be trusted: " + error.description());
    }
    try {
        return DaemonConfiguration::parse(text);
    } catch (const DaemonConfigurationError& error) {
        throw DaemonConfigurationError(prefix + ": " + error.description());
    }
}

}  // namespace brivane::platform
