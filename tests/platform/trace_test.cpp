/*
 * Checks how a trace line is built and who receives it. A TraceLine starts with an event name and
 * appends key=value fields in call order, and emitTrace hands the finished text to the innermost
 * living capture. Lines sent with no capture alive do not turn up in a later one.
 */
#include "platform/core/trace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace brivane::platform {
namespace {

TEST(TraceLine, WritesEachKindOfValue) {
    const std::string path = "/x";
    const auto line = TraceLine("fda.probe")
                          .add("path", path)
                          .add("exists", true)
                          .add("hidden", false)
                          .add("mode", "helper")
                          .add("count", 42)
                          .add("delta", -3L)
                          .add("size", std::numeric_limits<std::uint64_t>::max())
                          .add("error", std::string_view("No such file"))
                          .add("empty", "")
                          .addDuration("elapsed", 0.0124)
                          .addDuration("total", 2.0);
    // Values are written without quotes, so "No such file" keeps its spaces and an empty value
    // leaves "empty=". The largest 64-bit value shows that unsigned numbers do not pass through a
    // signed type, and durations get three decimals: 0.0124 becomes 0.012s.
    EXPECT_EQ(line.text(),
              "fda.probe path=/x exists=true hidden=false mode=helper count=42 delta=-3 "
              "size=18446744073709551615 error=No such file empty= elapsed=0.012s total=2.000s");
    EXPECT_EQ(TraceLine("pathRing.pop").text(), "pathRing.pop");
}

TEST(TraceCapture, CollectsLinesFromEveryThreadWhileItLives) {
    emitTrace("before.capture");  // no sink: dropped
    std::vector<std::string> captured;
    {
        ScopedTraceCapture capture;
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([t] {
                for (int i = 0; i < 100; ++i)
                    emitTrace(TraceLine("work").add("t", t).add("i", i));
            });
        }
        for (auto& thread : threads)
            thread.join();
        captured = capture.lines();
    }
    emitTrace("after.capture");
    // 4 threads times 100 lines; the lines sent before and after the capture are not among them.
    ASSERT_EQ(captured.size(), 400u);
    const std::set<std::string> distinct(captured.begin(), captured.end());
    // Each pair of t and i makes a different line, so 400 distinct texts mean none was lost and
    // replaced by a repeat.
    EXPECT_EQ(distinct.size(), 400u);
    EXPECT_TRUE(distinct.count("work t=3 i=99"));
}

TEST(TraceCapture, NestedCaptureRestoresTheOuterOne) {
    ScopedTraceCapture outer;
    emitTrace("one");
    {
        ScopedTraceCapture inner;
        emitTrace("two");
        EXPECT_EQ(inner.lines(), std::vector<std::string>{"two"});
    }
    emitTrace(TraceLine("three").add("ok", true));
    EXPECT_EQ(outer.lines(), (std::vector<std::string>{"one", "three ok=true"}));
}

}  // namespace
}  // namespace brivane::platform
