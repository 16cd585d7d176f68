#include "applications/uninstall/trash_judgement.h"

#include <cerrno>

#include "scan/deletion_safety_guard.h"

namespace brivane {

std::optional<platform::ExpectedEntry> TrashJudgement::identity() const {
    if (!isPresent())
        return std::nullopt;
    return platform::ExpectedEntry{status.st_dev, status.st_ino};
}

TrashJudgement TrashJudgement::look(const std::string& path) {
    TrashJudgement judgement;
    if (::lstat(path.c_str(), &judgement.status) == 0) {
        judgement.presence = Presence::present;
        return judgement;
    }
    judgement.error = errno;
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
