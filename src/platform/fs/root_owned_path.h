// Whether only root can change what lies at a path: what the system trusts by its place
// alone (a bundle in a system folder, say) is trusted only when no user could have put
// it there.
#pragma once

#include <string_view>

namespace brivane::platform {

// The system root, every folder below it on the way to the entry and the entry itself
// belong to root, none is writable by its group or by others, and none is a link. A
// path outside the system root, or one that cannot be walked, is not.
bool isChangeableOnlyByRoot(std::string_view absolutePath);

}  // namespace brivane::platform
