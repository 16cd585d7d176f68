/*
 * Composes the texts shown after maintenance actions and strips diagnostic fields from messages. A
 * successful command's text comes either from its action and output or, for purgeable space, from
 * capacity readings taken before and after it. Sizes pass through one formatter, so amounts in a
 * sentence share the same units and rounding. The field stripping is separate: it scans a message
 * from left to right and copies what lies between runs of fields. Nothing here keeps state between
 * calls.
 */
#include "performance/execution/performance_action_result_texts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "platform/text/localization.h"
#include "platform/text/text.h"

namespace brivane {

namespace {

// At most two decimals, trailing zeros dropped.
std::string number(double value, int decimals) {
    // The largest 64-bit byte count is about 9223372036.85 GB, far shorter than this buffer, and
    // snprintf cuts longer text instead of writing past the end.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string text = buffer;
    // Zeros are dropped only after a decimal point, so "2.50" becomes "2.5" and "512.0" becomes
    // "512", while a whole number such as "100" keeps its zeros.
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0')
            text.pop_back();
        if (!text.empty() && text.back() == '.')
            text.pop_back();
    }
    return text;
}

// Moves both ends inward until they meet a character that is not a space. Text made only of spaces
// ends with begin equal to end and gives an empty string.
std::string trimmedWhitespace(const std::string& text) {
    const auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

}  // namespace

std::string PerformanceActionResultTexts::formatMegabytesGigabytes(std::int64_t bytes,
                                                                   CountStyle style) {
    const double unit = style == CountStyle::file ? 1000.0 : 1024.0;
    const double value = static_cast<double>(bytes);
    const double gigabyte = unit * unit * unit;
    // The unit is chosen before rounding, by magnitude, so a negative size gets the same unit as a
    // positive one. In file style 2,500,000,000 bytes give "2.5 GB", while 999,999,999 bytes stay
    // below the limit and round to "1000 MB".
    if (std::fabs(value) >= gigabyte)
        return number(value / gigabyte, 2) + " GB";
    return number(value / (unit * unit), 1) + " MB";
}

std::string PerformanceActionResultTexts::successMessage(const PerformanceActionPlan& plan,
                                                         const PerformanceCommandResult& result) {
    switch (plan.action()) {
        case PerformanceActionKind::disableLaunchdItem:
            return platform::L("performance.execution.background_item.disabled_and_backed_up",
                               "Disabled and backed up. You can restore it from Disabled Items.");
        case PerformanceActionKind::reindexSpotlight: {
            // Trimmed first, so output that is only a line break counts as none and the plain
            // sentence is used.
            const std::string output = trimmedWhitespace(result.standardOutput);
            if (!output.empty()) {
                return platform::Lf("performance.execution.spotlight.started_with_output",
                                    "Spotlight reindexing has started. macOS will continue "
                                    "indexing in the background. mdutil output: %@",
                                    output);
            }
            return platform::L("performance.execution.spotlight.started",
                               "Spotlight reindexing has started. macOS will continue indexing "
                               "in the background; completion time depends on disk contents.");
        }
        // A purgeable space release also lands here when executeAction had no first reading to
        // compare.
        default:
            return result.standardOutput.empty() ? "Command completed successfully."
                                                 : result.standardOutput;
    }
}

// Picks the sentence by what the two readings prove: no second reading, no measurable drop, a drop
// to nothing, or a drop with some left. With 5 GB before and 1.5 GB after, it reports 3.5 GB
// released and says the release continues.
std::string PerformanceActionResultTexts::purgeableSpaceMessage(
    const PerformanceVolumeCapacitySnapshot& before,
    const std::optional<PerformanceVolumeCapacitySnapshot>& after) {
    const auto size = [](std::int64_t bytes) {
        return formatMegabytesGigabytes(bytes, CountStyle::file);
    };
    // An estimate can fall below zero; clamping it keeps negative sizes out of the sentences and
    // the subtraction.
    const auto atLeastZero = [](std::int64_t value) { return value < 1 ? 0 : value; };
    const std::int64_t requested =
        atLeastZero(PerformanceVolumeCapacitySnapshot::estimatedPurgeableBytes(before));
    if (!after) {
        return platform::Lf(
            "performance.execution.purgeable.requested_time_machine_snapshot_space",
            "Asked macOS to free about %@ of Time Machine local snapshot space. APFS releases "
            "it in the background, so it may take a few minutes to fully appear in About This "
            "Mac > Storage.",
            size(requested));
    }
    const std::int64_t afterEstimate =
        PerformanceVolumeCapacitySnapshot::estimatedPurgeableBytes(*after);
    const std::int64_t remaining = atLeastZero(afterEstimate);
    const std::int64_t released = requested - remaining;
    // Also covers an estimate that grew between the readings, which would otherwise be shown as a
    // negative release.
    if (released < 1) {
        return platform::Lf("performance.execution.purgeable.requested_local_snapshot_space",
                            "Asked macOS to free about %@ of local snapshot space. APFS usually "
                            "finishes in the background over the next few minutes; check About "
                            "This Mac > Storage later.",
                            size(requested));
    }
    if (afterEstimate < 1) {
        return platform::Lf("performance.execution.purgeable.released_delta",
                            "Released about %1$@ (%2$@ \u2192 %3$@).", size(released),
                            size(requested), size(remaining));
    }
    return platform::Lf("performance.execution.purgeable.released_delta_continuing",
                        "Released about %1$@ (%2$@ \u2192 %3$@; APFS is still releasing space in "
                        "the background).",
                        size(released), size(requested), size(remaining));
}

namespace {

// Where the first diagnostic field at or after `from` starts: at the message's head or
// after a space, so a word that merely ends in one of the names stays.
std::size_t nextField(const std::string& message, std::size_t from) {
    // npos is the largest value of its type, so std::min accepts the first real position, and npos
    // left at the end means no field was found.
    std::size_t first = std::string::npos;
    for (const std::string_view field : {"service=", "plist=", "capability=", "command="}) {
        for (std::size_t at = message.find(field, from); at != std::string::npos;
             at = message.find(field, at + 1)) {
            // A rejected hit moves the search on. In "myservice=a service=b" the hit at 2 follows
            // a letter, so the one at 12 is taken.
            if (at == 0 || message[at - 1] == ' ') {
                first = std::min(first, at);
                break;
            }
        }
    }
    return first;
}

}  // namespace

// For "service=x plist=y: launchctl failed" the field is at 0 and the ": " at 17, so copying
// resumes at 19 and gives "launchctl failed". A message of fields alone gives an empty string.
std::string reasonInWords(const std::string& message) {
    // The fields run either to the end ("... installed. service=x plist=y") or, leading
    // the message, to the ": " that opens its words ("service=x plist=y: launchctl ...");
    // a value may hold spaces (a path), so a field ends only there.
    std::string words;
    std::size_t from = 0;
    while (from < message.size()) {
        const std::size_t field = nextField(message, from);
        words +=
            message.substr(from, field == std::string::npos ? std::string::npos : field - from);
        if (field == std::string::npos)
            break;
        const std::size_t opening = message.find(": ", field);
        if (opening == std::string::npos)
            break;
        if (!words.empty() && words.back() != ' ')
            words += ' ';
        // Resuming after the ": " lets a later run of fields be removed too. The position grows
        // each round, so the loop ends.
        from = opening + 2;
    }
    return platform::trimmingWhitespace(words);
}

}  // namespace brivane
