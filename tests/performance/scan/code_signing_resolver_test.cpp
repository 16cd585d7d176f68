/*
 * Checks how a team identifier and developer name are read from codesign's display and kept for
 * later lookups. The first tests pass text directly to the parser and to the name derivation. The
 * CodeSigningRun tests put a logging stub into a temporary system root, so they can check both the
 * result and how often the tool really ran. There, runCodesign starts the tool anew, while info
 * goes through the shared SigningInfoCache and stores absent results too. The last tests fill that
 * cache on its own to pin its size limit and eviction.
 */
#include "performance/scan/code_signing_resolver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/core/locations.h"
#include "platform/core/trace.h"
#include "performance/scan/scan_test_helpers.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using namespace std::chrono_literals;
using Info = CodeSigningResolver::Info;

std::string fixture(const std::string& name) {
    return testing::readFile(testing::performanceScanFixture(name));
}

Info info(std::optional<std::string> team, std::optional<std::string> developer) {
    return Info{std::move(team), std::move(developer)};
}

// A codesign stand-in under the test root, with the display on standard error as the real
// tool writes it. Each run appends its arguments to a log next to it.
class CodesignStub {
  public:
    // Keeps a reference only, so the root must outlive the stub.
    explicit CodesignStub(const testing::ScopedSystemRoot& root) : root_(root) {}

    void install(const std::string& body) const {
        // The log line is written before the body runs, so a run counts even if the body then
        // fails or is killed at a deadline. "$*" joins the arguments with blanks into one line per
        // run.
        root_.dir().writeExecutable(
            "usr/bin/codesign", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + logPath() + "'\n" + body);
    }
    void installPrinting(const std::string& fixtureName) const {
        // The line on standard output is a decoy. A resolver reading the wrong stream would find
        // no team or name and fail the test.
        install("echo 'not the display' ; cat '" + testing::performanceScanFixture(fixtureName) + "' >&2\n");
    }

    std::string logPath() const { return root_.dir() / "codesign-runs.log"; }
    std::vector<std::string> runs() const {
        std::vector<std::string> lines;
        // The log is created by the first run, so a missing file means that the tool was never
        // started.
        if (!std::filesystem::exists(logPath()))
            return lines;
        std::string text = testing::readFile(logPath());
        std::size_t start = 0;
        // Takes the text up to each newline and continues one character after it. For "a\nb\n"
        // this gives "a" and "b", with no empty entry at the end.
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        return lines;
    }

  private:
    const testing::ScopedSystemRoot& root_;
};

TEST(CodeSigningResolver, ParsesFixtureDisplays) {
    const struct {
        const char* fixture;
        std::optional<Info> expected;
    } cases[] = {
        {"codesign_developer_id.txt", info("ABCDE12345", "Example Corp")},
        {"codesign_team_only.txt", info("EQHXZ8M8AV", std::nullopt)},
        {"codesign_app_store.txt", info("7XFU7D52S4", std::nullopt)},
        {"codesign_apple_system.txt", std::nullopt},
        {"codesign_adhoc.txt", std::nullopt},
        {"codesign_unsigned.txt", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CodeSigningResolver::parseCodesignOutput(fixture(c.fixture)), c.expected)
            << c.fixture;
    }
}

TEST(CodeSigningResolver, ParsesTeamAndAuthorityLines) {
    // Team and name are filled independently, and the result is absent only when neither is found.
    // "not set" counts as no team in upper case as well. For the name, the first recognised
    // certificate is final, while the last team line wins, which is how AAAAAAAAAA gives way to
    // BBBBBBBBBB although "X" was already found.
    const struct {
        const char* text;
        std::optional<Info> expected;
    } cases[] = {
        {"TeamIdentifier=not set\n", std::nullopt},
        {"TeamIdentifier=NOT SET\nAuthority=Apple Root CA\n", std::nullopt},
        {"TeamIdentifier=\n", std::nullopt},
        {"Authority=Developer ID Application: Example (Europe) Ltd (ABCDE12345)\n",
         info(std::nullopt, "Example")},
        {"Authority=Apple Development: Example Dev ()\n", info(std::nullopt, "Example Dev ()")},
        {"Authority=Mac Developer: Jane Roe (K1L2M3N4O5)\n", info(std::nullopt, "Jane Roe")},
        {"Authority=3rd Party Mac Developer Application: Shop Inc (Q1W2E3R4T5)\n",
         info(std::nullopt, "Shop Inc")},
        {"Authority=Apple Distribution: Dist Co\n", info(std::nullopt, "Dist Co")},
        // Only the first recognised certificate counts.
        {"Authority=Apple Development: First (AAAAAAAAAA)\n"
         "Authority=Developer ID Application: Second (BBBBBBBBBB)\n",
         info(std::nullopt, "First")},
        // An unrecognised one does not stop the search.
        {"Authority=Apple Root CA\nAuthority=Developer ID Application: Late (CCCCCCCCCC)\n",
         info(std::nullopt, "Late")},
        // A later team identifier replaces an earlier one, also after the name was found.
        {"TeamIdentifier=AAAAAAAAAA\nAuthority=Developer ID Application: X (AAAAAAAAAA)\n"
         "TeamIdentifier=BBBBBBBBBB\n",
         info("BBBBBBBBBB", "X")},
        // Line ends and blanks around lines and values.
        {"\r\n  TeamIdentifier=  Z9Y8X7W6V5 \r\n\n", info("Z9Y8X7W6V5", std::nullopt)},
        // A prefix without a name yields none.
        {"Authority=Developer ID Application:   \n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CodeSigningResolver::parseCodesignOutput(c.text), c.expected) << c.text;
}

TEST(CodeSigningResolver, DerivesDeveloperNameFromCertificateName) {
    // The text is trimmed first. If it then ends in a bracketed part that isn't empty, everything
    // from the first opening bracket on is removed, so "Example (Europe) Ltd (ABCDE12345)" shrinks
    // to "Example". An empty "()", or a bracket without its partner, leaves the text whole.
    const struct {
        const char* authority;
        std::optional<std::string> expected;
    } cases[] = {
        {"Example Corp (ABCDE12345)", "Example Corp"},
        {"Example (Europe) Ltd (ABCDE12345)", "Example"},
        {"Example Dev ()", "Example Dev ()"},
        {"  Padded Name (X) \n", "Padded Name"},
        {"No Team", "No Team"},
        {"Open (paren", "Open (paren"},
        {"Tail)", "Tail)"},
        {" \t\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CodeSigningResolver::developerName(c.authority), c.expected) << c.authority;
}

TEST(CodeSigningResolver, TruncatedOrGarbledDisplayNeverCrashes) {
    const std::string full = fixture("codesign_developer_id.txt");
    for (std::size_t length = 0; length <= full.size(); ++length) {
        const auto parsed = CodeSigningResolver::parseCodesignOutput(full.substr(0, length));
        // Before the first Authority line nothing is there to find; once the team line
        // is whole, everything is.
        if (length < full.find("Authority=")) {
            EXPECT_EQ(parsed, std::nullopt) << length;
        } else if (length >= full.find("Runtime Version=")) {
            // Lengths between the two limits are parsed but not compared, because a cut inside a
            // name or a team identifier may yield a shortened value.
            EXPECT_EQ(parsed, info("ABCDE12345", "Example Corp")) << length;
        }
    }
    // In neither line does a known key stand at the start directly followed by its "=", so nothing
    // may be recognised. The array holds a NUL byte, hence the length from sizeof, less the
    // terminator.
    const char raw[] = "\xff\xfe\x00\x01TeamIdentifier\x80\x80=\n\xc3(Authority=\xe2\x28\xa1";
    const std::string garbage(raw, sizeof raw - 1);
    EXPECT_EQ(CodeSigningResolver::parseCodesignOutput(garbage), std::nullopt);
}

class CodeSigningRun : public ::testing::Test {
  protected:
    // The order of these members matters: the stub refers to the root and the resolver uses the
    // cache, so root and cache have to be constructed first and destroyed last.
    testing::ScopedSystemRoot root;
    CodesignStub stub{root};
    SigningInfoCache cache;
    CodeSigningResolver resolver{platform::defaultProcessRunner(), cache};

    // Writing a file inside the bundle also creates its directories. The returned path is the
    // absolute one under the test root, which is the form the resolver accepts.
    std::string makeApp(const std::string& name) {
        root.dir().write("Applications/" + name + "/Contents/MacOS/" + name, "binary");
        return platform::systemPath("/Applications/" + name);
    }
};

TEST_F(CodeSigningRun, RunsTheToolAndParsesItsStandardError) {
    stub.installPrinting("codesign_developer_id.txt");
    const std::string app = makeApp("Example.app");
    EXPECT_EQ(resolver.runCodesign(app), info("ABCDE12345", "Example Corp"));
    EXPECT_EQ(stub.runs(), std::vector<std::string>{"-dv " + app});
}

TEST_F(CodeSigningRun, CachesEveryFindingIncludingNothing) {
    stub.installPrinting("codesign_developer_id.txt");
    const std::string app = makeApp("Example.app");
    EXPECT_EQ(resolver.info(app), info("ABCDE12345", "Example Corp"));
    EXPECT_EQ(resolver.info(app), info("ABCDE12345", "Example Corp"));
    // Two lookups but a single run: the second answer came from the cache.
    EXPECT_EQ(stub.runs().size(), 1u);

    // Nothing there yet: absent without running the tool, and it stays absent.
    const std::string later = platform::systemPath("/Applications/Later.app");
    EXPECT_EQ(resolver.info(later), std::nullopt);
    makeApp("Later.app");
    // The app exists by now, but the earlier absent result was stored and is not checked again. A
    // caller that needs a fresh answer can't get it through info with the same cache entry.
    EXPECT_EQ(resolver.info(later), std::nullopt);
    EXPECT_EQ(stub.runs().size(), 1u);
    // Two levels of absence are kept apart here. The lookup has an entry, so the path is known,
    // and the value inside it is empty, so nothing was found for it.
    ASSERT_TRUE(cache.lookup(later).has_value());
    EXPECT_EQ(cache.lookup(later)->value, std::nullopt);

    // The key is the path text as given.
    EXPECT_EQ(resolver.info(app + "/"), info("ABCDE12345", "Example Corp"));
    // The added slash names the same directory but makes a different key, so the tool runs a
    // second time.
    EXPECT_EQ(stub.runs().size(), 2u);
}

TEST_F(CodeSigningRun, AbsentWithoutRunningWhenToolOrPathIsUnusable) {
    const std::string app = makeApp("Example.app");
    EXPECT_EQ(resolver.runCodesign(app), std::nullopt);  // no tool at all

    // The stub would give a full answer if it were started, so an absent result from here on means
    // that the resolver refused to start it.
    stub.installPrinting("codesign_developer_id.txt");
    ::chmod(platform::systemPath("/usr/bin/codesign").c_str(), 0644);
    EXPECT_EQ(resolver.runCodesign(app), std::nullopt);  // not executable

    ::chmod(platform::systemPath("/usr/bin/codesign").c_str(), 0755);
    // A relative path, and one the tool would take for an option.
    root.dir().write("-r=anything", "x");
    // The path is passed straight after "-dv", so one beginning with "-" could be read as an
    // option. Requiring an absolute path rules that out along with the other two cases.
    EXPECT_EQ(resolver.runCodesign("-r=anything"), std::nullopt);
    EXPECT_EQ(resolver.runCodesign("Applications/Example.app"), std::nullopt);
    EXPECT_EQ(resolver.runCodesign(""), std::nullopt);
    EXPECT_TRUE(stub.runs().empty());
}

TEST_F(CodeSigningRun, FailuresOfTheToolGiveAbsent) {
    const std::string app = makeApp("Example.app");
    platform::ScopedTraceCapture traces;

    stub.install("printf 'TeamIdentifier=\\377\\376\\n' >&2\n");  // not UTF-8
    EXPECT_EQ(resolver.runCodesign(app), std::nullopt);

    // The file exists and is executable, but its interpreter doesn't exist, so starting it fails.
    // This gets past the checks on the tool's path and reaches the launch error.
    root.dir().writeExecutable("usr/bin/codesign", "#!/nonexistent/interpreter\nexit 0\n");
    EXPECT_EQ(resolver.runCodesign(app), std::nullopt);

    const auto lines = traces.lines();
    // One line for two failures: output that isn't UTF-8 gives an absent result without a trace,
    // and only the failed launch is reported.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("codesign.launch.error path=" + app + " error=")) << lines[0];
}

TEST_F(CodeSigningRun, StuckToolIsStoppedAtItsDeadline) {
    const std::string app = makeApp("Example.app");
    // The whole valid display is written before the stub hangs, so the absent result shows that
    // output from a run that timed out is discarded.
    stub.install("cat '" + testing::performanceScanFixture("codesign_developer_id.txt") + "' >&2\nexec sleep 30\n");
    CodeSigningResolver quick(platform::defaultProcessRunner(), cache, 200ms, 200ms);
    platform::ScopedTraceCapture traces;

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(quick.info(app), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_EQ(traces.lines(), std::vector<std::string>{"codesign.timeout path=" + app});
    // A timeout is cached like any other absent finding. The default entry compared here is a
    // present one with an empty value, so a missing entry would fail.
    EXPECT_EQ(cache.lookup(app), SigningInfoCacheEntry{});
}

TEST(SigningInfoCache, EvictsOneRandomEntryAtItsLimit) {
    const auto key = [](int i) { return "/Applications/App" + std::to_string(i) + ".app"; };
    // Collects the evicted keys over 20 trials. With an even draw from 256 entries, hitting the
    // same key each time has a negligible chance, so seeing more than one victim is a dependable
    // check.
    std::set<std::string> victims;
    for (int trial = 0; trial < 20; ++trial) {
        SigningInfoCache cache;
        ASSERT_EQ(cache.capacity(), 256u);
        for (int i = 0; i < 256; ++i)
            cache.store(key(i), info("T" + std::to_string(i), std::nullopt));
        ASSERT_EQ(cache.count(), 256u);

        cache.store(key(256), std::nullopt);
        EXPECT_EQ(cache.count(), 256u);
        // The newcomer must not be the victim. Together with the single missing old key below,
        // this accounts for a count that stays at 256.
        EXPECT_EQ(cache.lookup(key(256)), SigningInfoCacheEntry{});
        int missing = 0;
        for (int i = 0; i < 256; ++i) {
            if (!cache.lookup(key(i))) {
                ++missing;
                victims.insert(key(i));
            }
        }
        EXPECT_EQ(missing, 1);

        // Refreshing a present path in a full cache still evicts, possibly another entry.
        const std::string present = cache.lookup(key(0)) ? key(0) : key(1);
        cache.store(present, info("NEW", std::nullopt));
        EXPECT_EQ(cache.lookup(present), SigningInfoCacheEntry{info("NEW", std::nullopt)});
        // Eviction happens before the store. If another entry is drawn, the refresh adds no key
        // and 255 remain; if the refreshed path itself is drawn, it is put back and the count
        // returns to 256.
        EXPECT_GE(cache.count(), 255u);
        EXPECT_LE(cache.count(), 256u);
    }
    // Drawn at random, not always the same victim.
    EXPECT_GT(victims.size(), 1u);
}

TEST(SigningInfoCache, InfoEqualityAndHashCoverBothFields) {
    const std::hash<Info> hash;
    EXPECT_EQ(hash(info("A", "B")), hash(info("A", "B")));
    EXPECT_NE(info("A", "B"), info("A", std::nullopt));
    // The same text in the other field must not compare equal, so a team identifier can't pass for
    // a developer name.
    EXPECT_NE(info("A", std::nullopt), info(std::nullopt, "A"));
}

}  // namespace
}  // namespace brivane
