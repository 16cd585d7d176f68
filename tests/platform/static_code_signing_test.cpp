/*
 * Checks that a fake signing source answers only while its scope object lives: staticCodeSigning()
 * finds nothing before it, gives the fake's data inside the block and finds nothing again
 * afterwards.
 */
#include "platform/system/static_code_signing.h"

#include <gtest/gtest.h>

namespace brivane::platform {
namespace {

class OneSignedBundle final : public StaticCodeSigning {
  public:
    std::optional<StaticCode> staticCode(const std::string& path) const override {
        if (path != "/Applications/Signed.app")
            return std::nullopt;
        return StaticCode{SigningInformation{"TEAM", "Developer ID Application: X", {}, {}}};
    }
};

TEST(StaticCodeSigning, NothingIsSignedHereUnlessATestSaysSo) {
    EXPECT_EQ(staticCodeSigning()->staticCode("/Applications/Signed.app"), std::nullopt);
    {
        const ScopedStaticCodeSigning fake(std::make_shared<OneSignedBundle>());
        const auto code = staticCodeSigning()->staticCode("/Applications/Signed.app");
        // Stops the test if either level is empty, because the next line dereferences both.
        ASSERT_TRUE(code && code->signingInformation);
        EXPECT_EQ(code->signingInformation->teamIdentifier, "TEAM");
    }
    EXPECT_EQ(staticCodeSigning()->staticCode("/Applications/Signed.app"), std::nullopt);
}

}  // namespace
}  // namespace brivane::platform
