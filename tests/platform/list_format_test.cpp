#include "platform/text/list_format.h"

#include <gtest/gtest.h>

namespace brivane::platform {
namespace {

TEST(ListFormat, JoinsEveryItemInOrderAndNothingForNoItems) {
    EXPECT_EQ(localizedList({}), "");
    EXPECT_EQ(localizedList({"Mail"}), "Mail");
    const std::string joined = localizedList({"Mail", "Notes", "Safari"});
    const auto mail = joined.find("Mail");
    const auto notes = joined.find("Notes");
    const auto safari = joined.find("Safari");
    ASSERT_NE(safari, std::string::npos) << joined;
    EXPECT_LT(mail, notes);
    EXPECT_LT(notes, safari);
    EXPECT_GT(joined.size(), std::string("MailNotesSafari").size());
}

}  // namespace
}  // namespace brivane::platform
