#include "applications/trash/trash_folder.h"

#include <cstdlib>

#include "platform/core/file_url.h"
#include "platform/core/locations.h"

namespace brivane {

std::string userTrashFilesFolder() {
    // Only an absolute XDG_DATA_HOME counts; anything else means the default.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/')
        return platform::standardizePath(std::string(data) + "/Trash/files");
    return platform::homePath(".local/share/Trash/files");
}

}  // namespace brivane
