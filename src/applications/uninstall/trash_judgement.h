// An item about to be moved to the Trash, judged as it stands: whether the entry itself
// is there (a link is not followed, so one that leads nowhere is there to move), the
// identity the move must still find, and whether the deletion guard lets it go. A link
// is judged where it lies, never where it points, since only the link moves. The entry
// found is held for as long as the judgement lives, so no other file can take its
// identity meanwhile: the move, here or by the helper, finds that file or refuses.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/core/file_url.h"
#include "platform/fs/held_entry.h"
#include "platform/fs/no_follow_folder.h"

namespace brivane {

class KnowledgeBase;

struct TrashJudgement {
    // Only "no such file" is absent; any other failure leaves the question open.
    enum class Presence { present, absent, unknown };

    Presence presence = Presence::unknown;
    int error = 0;          // absent, unknown: why the entry could not be looked at
    struct stat status {};  // present: the entry itself
    bool guardAllows = false;
    std::shared_ptr<const platform::HeldEntry> held;  // present: the entry, held

    bool isPresent() const { return presence == Presence::present; }
    bool isLink() const { return isPresent() && S_ISLNK(status.st_mode); }
    // The file the move must still find; none unless present.
    std::optional<platform::ExpectedEntry> identity() const;
    // The entry held, with the marks that tell it from a file made in its place after an
    // earlier one was deleted; none unless present.
    std::optional<platform::EntryIdentity> entryIdentity() const;
    // Whether the entry found is not the one `scanned` names (a file made afresh with
    // its inode included). Unknown and absent entries have not changed here.
    bool differsFrom(const std::optional<platform::EntryIdentity>& scanned) const;

    // The entry alone; the guard is not asked.
    static TrashJudgement look(const std::string& path);
    // The entry, then, when present, the deletion guard's protection verdict.
    static TrashJudgement judge(const platform::FileURL& url, const KnowledgeBase& knowledge);
};

}  // namespace brivane
