/*
 * Looks at one path without following a link and sorts what it finds into present, absent or
 * unknown, keeping hold of the entry when there is one. judge() calls look() first and asks the
 * deletion guard only about a present entry, so guardAllows stays false otherwise. The identity
 * methods then let later steps recognise that same entry, and differsFrom() compares it with what
 * a scan recorded.
 */
#include "applications/uninstall/trash_judgement.h"

#include <cerrno>

#include "scan/deletion_safety_guard.h"

namespace brivane {

std::optional<platform::ExpectedEntry> TrashJudgement::identity() const {
    if (!isPresent())
        return std::nullopt;
    return platform::ExpectedEntry{status.st_dev, status.st_ino};
}

std::optional<platform::EntryIdentity> TrashJudgement::entryIdentity() const {
    if (!isPresent() || !held)
        return std::nullopt;
    return held->identity();
}

bool TrashJudgement::differsFrom(const std::optional<platform::EntryIdentity>& scanned) const {
    const std::optional<platform::EntryIdentity> now = entryIdentity();
    return scanned && now &&
           platform::matchEntry(*scanned, *now) == platform::EntryMatch::different;
}

TrashJudgement TrashJudgement::look(const std::string& path) {
    TrashJudgement judgement;
    try {
        if (std::optional<platform::HeldEntry> held = platform::HeldEntry::open(path)) {
            judgement.status = held->status();
            judgement.held = std::make_shared<const platform::HeldEntry>(std::move(*held));
            judgement.presence = Presence::present;
            return judgement;
        }
        judgement.error = ENOENT;
    } catch (const platform::NoFollowError& error) {
        // An error that carries no number becomes EIO, so a failed look never reports 0. A thrown
        // ENOENT still ends as absent below, while EACCES, for one, ends as unknown.
        judgement.error = error.errorNumber() != 0 ? error.errorNumber() : EIO;
    }
    judgement.presence = judgement.error == ENOENT ? Presence::absent : Presence::unknown;
    return judgement;
}

TrashJudgement TrashJudgement::judge(const platform::FileURL& url, const KnowledgeBase& knowledge) {
    TrashJudgement judgement = look(url.path());
    if (judgement.isPresent()) {
        judgement.guardAllows =
            judgement.isLink() ? DeletionSafetyGuard::isLinkFreeOfProtectedContent(url, knowledge)
                               : DeletionSafetyGuard::isFreeOfProtectedContent(url, knowledge);
    }
    return judgement;
}

}  // namespace brivane
