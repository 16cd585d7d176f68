/*
 * Checks how the system description is joined from os-release text, kernel name and kernel
 * release, and that the form without arguments gives some text on the running machine.
 */
#include "platform/system/operating_system_version.h"

#include <gtest/gtest.h>

namespace brivane::platform {
namespace {

TEST(OperatingSystemVersion, NamesTheDistributionAndTheKernel) {
    // PRETTY_NAME wins over NAME, NAME and VERSION are joined without it, and an empty side drops
    // out along with its comma.
    const struct {
        const char* osRelease;
        const char* kernel;
        const char* release;
        const char* text;
    } cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n", "Linux",
         "6.1.0-18-amd64", "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64"},
        {"# comment\nNAME=Fedora\nVERSION='39 (Workstation)'\n", "Linux", "6.5",
         "Fedora 39 (Workstation), Linux 6.5"},
        {"", "Linux", "6.5", "Linux 6.5"},
        {"PRETTY_NAME=\"Quoted \\\"name\\\"\"", "", "", "Quoted \"name\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(operatingSystemVersionString(c.osRelease, c.kernel, c.release), c.text);
    }
    EXPECT_FALSE(operatingSystemVersionString().empty());
}

}  // namespace
}  // namespace brivane::platform
