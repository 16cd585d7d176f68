/*
 * Checks three scans of a mail store: attachment folders, trash mailboxes and downloaded files.
 * Each test builds a store under the fixture's home, runs a newly built task on the shared adapter
 * and compares the paths found, in any order, with those expected. Attachments and trash are
 * reported as whole folders from inside the version folders, while downloads are the direct
 * entries of two download folders.
 */
#include "junk/scan/mail_scan_tasks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "junk/scan/junk_scan_fixture.h"

namespace brivane {
namespace {

using ::testing::IsEmpty;
using testing::itemPaths;
using ::testing::UnorderedElementsAre;

class MailScanTasksTest : public testing::JunkScanTest {};

// The home has no Library/Mail here, which has to give empty lists rather than an error.
TEST_F(MailScanTasksTest, NoMailStoreFindsNothing) {
    EXPECT_THAT(MailAttachmentsScanTask(adapter).scan({}), IsEmpty());
    EXPECT_THAT(MailTrashScanTask(adapter).scan({}), IsEmpty());
    EXPECT_THAT(MailDownloadsScanTask(adapter).scan({}), IsEmpty());
}

TEST_F(MailScanTasksTest, FindsAttachmentFoldersInEveryVersionFolder) {
    homeTree.file("Library/Mail/V2/box/INBOX.mbox/Attachments/1/a.pdf").size(4096);
    homeTree.file("Library/Mail/V10/acct/Sent.mbox/Data/Attachments/2/b.pdf").size(8192);
    // Case matters in these names: the lower case attachments is not a finding, and neither is the
    // folder under the lower case v3.
    homeTree.file("Library/Mail/V10/acct/Sent.mbox/Data/attachments/c.pdf").size(4096);
    homeTree.file("Library/Mail/v3/x/Attachments/d.pdf").size(4096);
    // V4 is named like a version folder but is a plain file, so there is nothing to search in it.
    homeTree.file("Library/Mail/V4").size(10);
    // An Attachments folder with nothing in it is left out.
    homeTree.folder("Library/Mail/V10/acct/Empty/Attachments");

    const auto items = MailAttachmentsScanTask(adapter).scan({});

    EXPECT_THAT(itemPaths(items),
                UnorderedElementsAre(homePath("Library/Mail/V2/box/INBOX.mbox/Attachments"),
                                     homePath("Library/Mail/V10/acct/Sent.mbox/Data/Attachments")));
    for (const auto& item : items) {
        EXPECT_EQ(item.group, "Mail Attachments");
        EXPECT_EQ(item.category, "Sent Mail");
        EXPECT_FALSE(item.isDefaultSelected);
        EXPECT_EQ(item.classification->reason, RemovalReason::mailStoreAttachments);
    }
}

TEST_F(MailScanTasksTest, FindsTrashMailboxesByNameAndShape) {
    const std::string v = "Library/Mail/V10/acct/";
    // Two shapes pass as a mailbox: a name ending in .mbox, as here, and a folder that holds
    // Messages, as with Trash on the next line.
    homeTree.file(v + "Deleted Messages.mbox/m").size(4096);
    homeTree.file(v + "Trash/Messages/1.emlx").size(4096);
    homeTree.file(v + "\xe5\xba\x9f\xe7\xba\xb8\xe7\xaf\x93/Messages/2.emlx").size(4096);
    // Named like a trash but no mailbox: searched for mailboxes inside.
    homeTree.file(v + "Old Trash/note").size(4096);
    homeTree.file(v + "Old Trash/Inner Trash.mbox/m").size(4096);
    // A mailbox by shape but not a trash by name, so it stays out.
    homeTree.file(v + "INBOX.mbox/m").size(4096);

    const auto items = MailTrashScanTask(adapter).scan({});

    EXPECT_THAT(itemPaths(items),
                UnorderedElementsAre(homePath(v + "Deleted Messages.mbox"), homePath(v + "Trash"),
                                     homePath(v + "\xe5\xba\x9f\xe7\xba\xb8\xe7\xaf\x93"),
                                     homePath(v + "Old Trash/Inner Trash.mbox")));
    EXPECT_EQ(items.front().group, "Trash");
    EXPECT_EQ(items.front().category, "Mail Trash");
}

TEST_F(MailScanTasksTest, ReportsDownloadEntriesWithTheirSizes) {
    homeTree.file("Library/Mail Downloads/loose.pdf").size(4096);
    // A folder is reported once with the size of what it holds, so a.pdf is not a finding of its
    // own.
    homeTree.file("Library/Mail Downloads/Folder/a.pdf").size(8192);
    // Created without a size, this file frees nothing and is not reported.
    homeTree.file("Library/Mail Downloads/empty.txt");
    homeTree.file("Library/Containers/com.apple.mail/Data/Library/Mail Downloads/c.zip").size(4096);

    const auto items = MailDownloadsScanTask(adapter).scan({});

    EXPECT_THAT(
        itemPaths(items),
        UnorderedElementsAre(
            homePath("Library/Mail Downloads/loose.pdf"), homePath("Library/Mail Downloads/Folder"),
            homePath("Library/Containers/com.apple.mail/Data/Library/Mail Downloads/c.zip")));
    EXPECT_EQ(find(items, homePath("Library/Mail Downloads/loose.pdf"))->size,
              homeTree.allocatedSize("Library/Mail Downloads/loose.pdf"));
    EXPECT_EQ(find(items, homePath("Library/Mail Downloads/Folder"))->size,
              homeTree.allocatedSize("Library/Mail Downloads/Folder/a.pdf"));
    for (const auto& item : items) {
        EXPECT_EQ(item.group, "Mail Attachments");
        EXPECT_EQ(item.category, "Mail Downloads");
        EXPECT_FALSE(item.isDefaultSelected);
    }
}

}  // namespace
}  // namespace brivane
