// Where the user's Trash keeps what was thrown away on the home volume: the desktop's
// Trash ($XDG_DATA_HOME/Trash/files, ~/.local/share/Trash/files by default). Stands in
// until the platform layer names the Trash folders for every caller.
#pragma once

#include <string>

namespace brivane {

std::string userTrashFilesFolder();

}  // namespace brivane
