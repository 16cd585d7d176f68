/*
 * Finds the duplicate groups a clutter clean would wipe out entirely, works out the selection that
 * spares them, and words the question put to the user. The groups found first feed the other two
 * steps, as the question's contents and as the files to drop from the selection.
 */
#include "smartcare/smart_care_last_copy.h"

#include "clutter/viewmodel/clutter_vocabulary.h"
#include "platform/core/file_url.h"
#include "platform/text/localization.h"
#include "platform/text/utf8.h"

namespace brivane {

std::vector<ClutterLastCopyGroup> clutterGroupsLosingEveryCopy(
    const std::vector<ScanItem>& all, const std::vector<ScanItem>& selected) {
    // With nothing selected no group can lose a copy, so the report and its file reads are
    // skipped.
    if (selected.empty())
        return {};
    // The report the clutter manager shows for this module: its findings as duplicates.
    ClutterReport report;
    // Built from all findings, not just the selected ones, so an unticked copy still counts as
    // kept.
    report.duplicates = makeClutterFileItems(ClutterFileKind::duplicate, all);
    std::set<platform::FileURL> removing;
    for (const ScanItem& item : selected)
        removing.insert(item.url);
    return groupsLosingEveryCopy(report, removing);
}

std::set<std::string> selectionKeeping(const std::vector<ScanItem>& selected,
                                       const std::vector<ClutterLastCopyGroup>& groups) {
    std::set<std::string> kept;
    for (const ScanItem& item : selected)
        kept.insert(platform::standardizePath(item.url.path()));
    // With /a, /b and /c selected and a group of /a and /b, only /c remains. Erasing a path that
    // was not selected does nothing.
    for (const ClutterLastCopyGroup& group : groups) {
        for (const std::string& path : group.paths)
            kept.erase(path);
    }
    return kept;
}

SmartCareLastCopyAlert lastCopyAlert(const SmartCareLastCopyQuestion& question) {
    // Names from disk, written so that no character in them can pass for another.
    const ClutterLastCopyQuestion texts = clutterLastCopyQuestion(
        question.groups, [](const std::string& name) { return platform::visibleName(name); });
    return {texts.title,
            platform::Lf("smart_care.last_copy.message", "%@\n%@ \u00B7 %@", texts.names,
                         texts.consequence, texts.bytes),
            texts.cancelText, texts.confirmText};
}

}  // namespace brivane
