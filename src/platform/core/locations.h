// Where things are: system locations under a replaceable root, the user's home and
// the temporary folder. Tests point the root and HOME at temporary folders.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brivane::platform {

// The root every absolute system location is resolved under: "/" in the product.
// Set once by the process at start (or by a test); never from a request or a file.
void setSystemRoot(std::string root);
std::string systemRoot();

// An absolute system location ("/Library/Caches") under the system root. With the
// root "/" the path comes back unchanged.
std::string systemPath(std::string_view absolutePath);

// The user's home folder, read from HOME each time so a test can move it. Falls back
// to the password database when HOME is unset or empty. Standardised, and with its
// links resolved when it exists, so paths built on it compare with resolved paths.
std::string homeDirectory();

// A path under the home folder: homePath("Library/Caches") -> "$HOME/Library/Caches".
std::string homePath(std::string_view relative);

// "~" and "~/..." name the home folder, "~name/..." that user's home from the account
// database; any other text, and a "~name" with no such user, comes back unchanged.
std::string expandingTilde(std::string_view path);

// The temporary folder: TMPDIR when set and non-empty, else "/tmp". No trailing slash.
std::string temporaryDirectory();

// The temporary folder when it is the user's own, not one shared with other users: a
// folder that the user owns and nobody else may write to, inside a folder the user
// owns and nobody else may write to either (so its siblings are the user's as well).
// None for a shared "/tmp" and anything directly inside it.
std::optional<std::string> perUserTemporaryDirectory();

}  // namespace brivane::platform
