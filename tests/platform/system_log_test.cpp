/*
 * Exercises the logger through what can be observed of it: the entries a scoped capture collects,
 * the one-line text form and the bytes that reach standard error. Captures nest, and the innermost
 * one takes the messages while it lives, so the order of the scopes matters.
 */
#include "platform/core/system_log.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace brivane::platform {
namespace {

TEST(SystemLog, CaptureReceivesEveryMessageWithItsSubsystemAndCategory) {
    const SystemLog safety("com.brivane", "Safety");
    std::vector<SystemLogEntry> outer;
    {
        ScopedSystemLogCapture capture;
        safety.fault("first");
        {
            ScopedSystemLogCapture inner;
            safety.error("inner only");
            EXPECT_EQ(inner.entries().size(), 1u);
        }
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&safety] {
                for (int i = 0; i < 50; ++i)
                    safety.log(LogLevel::info, "work");
            });
        }
        for (auto& thread : threads)
            thread.join();
        // Copied out while the capture still lives, and after the joins so that no thread is still
        // logging.
        outer = capture.entries();
    }
    // One fault plus 4 threads times 50 messages; "inner only" is not passed on to the outer
    // capture.
    ASSERT_EQ(outer.size(), 201u);
    EXPECT_EQ(outer[0], (SystemLogEntry{"com.brivane", "Safety", LogLevel::fault, "first"}));
}

TEST(SystemLog, OneLinePerMessage) {
    EXPECT_EQ(systemLogLine({"com.brivane", "Safety", LogLevel::fault, "rule off: a -- b"}),
              "com.brivane:Safety fault: rule off: a -- b");
    EXPECT_EQ(systemLogLine({"s", "c", LogLevel::notice, "two\nlines\r"}),
              "s:c notice: two\\nlines\\r");
    EXPECT_EQ(logLevelName(LogLevel::debug), "debug");
}

TEST(SystemLog, WritesToStandardErrorWithoutACapture) {
    ::testing::internal::CaptureStderr();
    SystemLog("com.brivane", "Safety").fault("visible");
    const std::string written = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(written, "com.brivane:Safety fault: visible\n");
}

}  // namespace
}  // namespace brivane::platform
