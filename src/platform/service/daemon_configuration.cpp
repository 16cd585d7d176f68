/*
 * Renders, finds and reads the small KEY=value file that tells a daemon who may connect. One side
 * builds the whole text for installation; the other opens the file without following links, checks
 * the status of what it read and passes the text to the parser. Both use the same key constant,
 * and the value is neither trimmed nor escaped, so a rendered requirement parses back unchanged. A
 * missing file gives no value, while an untrusted or malformed one throws, so a caller can tell
 * them apart.
 */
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
        // The npos case needs its own branch: npos + 1 wraps to 0, so substr would return the same
        // text and the loop would never end.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const std::string content = trimmingWhitespace(line);
        if (content.empty() || content.front() == '#')
            continue;
        const std::string where = "Line " + std::to_string(lineNumber) + " of the configuration ";
        // The first "=" splits the line, so the value may hold more of them: KEY=uid=1000 gives
        // the value uid=1000.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            throw DaemonConfigurationError(where + "is not KEY=value.");
        const std::string key = trimmingWhitespace(line.substr(0, equals));
        // An unknown key is an error rather than skipped, so a misspelt requirement is not
        // mistaken for an absent one. A line such as "=x" has an empty key and fails here too.
        if (key != clientRequirementKey) {
            throw DaemonConfigurationError(where + "has the unknown key \"" + key + "\".");
        }
        // An empty value still sets the optional, so "KEY=" followed by a second KEY line counts
        // as a repeat.
        if (configuration.clientRequirement)
            throw DaemonConfigurationError(where + "repeats the key " + key + ".");
        configuration.clientRequirement = std::string(line.substr(equals + 1));
    }
    return configuration;
}

std::string DaemonConfiguration::text(std::string_view clientRequirement) {
    // A break would end the setting early, and the rest would be parsed as a line of its own.
    if (clientRequirement.find_first_of("\n\r") != std::string_view::npos)
        throw DaemonConfigurationError("The client requirement holds a line break.");
    return "# Who may connect to Brivane's privileged helper. The application writes this file as\n"
           "# root when it registers the helper; the helper reads it at start, and only while the\n"
           "# file and its folders belong to root and nobody else may write them.\n"
           "#\n"
           "# " +
           std::string(clientRequirementKey) +
           " names who may connect: users by id (uid=1000, or\n"
           "# uid=1000,1001) or the members of a group (group=brivane), and may add the client's\n"
           "# executable and its SHA-256 as a second check (exe=\"/path/to/brivane\" "
           "sha256=<hex>).\n" +
           std::string(clientRequirementKey) + "=" + std::string(clientRequirement) + "\n";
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
        // A second hard link could lie in a folder outside the chain checked above.
        if (status.st_nlink != 1)
            throw DaemonConfigurationError(prefix + " has more than one name.");
    } catch (const NoFollowError& error) {
        // ENOENT covers a missing parent folder, which fails in open() before the entry can be
        // looked up.
        if (error.errorNumber() == ENOENT)
            return std::nullopt;
        throw DaemonConfigurationError(prefix + " cannot be trusted: " + error.description());
    }
    try {
        return DaemonConfiguration::parse(text);
    } catch (const DaemonConfigurationError& error) {
        // Adds the path to the parser's message, which knows only the line number.
        throw DaemonConfigurationError(prefix + ": " + error.description());
    }
}

}  // namespace brivane::platform
