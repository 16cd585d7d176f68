// The payload labels of each privileged operation case, in declaration order, as
// member pointers: the JSON codec and the text form walk the same table.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "helper/model/performance_privileged_operation.h"

namespace brivane::privileged_operation_labels {

// A label and the field it names. The pointer type admits std::string fields alone, so a field of
// another type would need a change here and in the code that walks the tables.
template <typename Case>
using Label = std::pair<std::string_view, std::string Case::*>;

// The fallback for cases without values: its list is empty, so loops over it do nothing. A case
// with values but no specialisation would still compile and be treated as having none.
template <typename Case>
struct Labels {
    static constexpr std::array<Label<Case>, 0> list{};
};

using Op = PerformancePrivilegedOperation;

template <>
struct Labels<Op::RunPeriodicScript> {
    static constexpr std::array<Label<Op::RunPeriodicScript>, 1> list{{
        {"script", &Op::RunPeriodicScript::script},
    }};
};
template <>
struct Labels<Op::ReindexSpotlight> {
    static constexpr std::array<Label<Op::ReindexSpotlight>, 1> list{{
        {"volumePath", &Op::ReindexSpotlight::volumePath},
    }};
};
template <>
struct Labels<Op::ThinLocalSnapshots> {
    // The order here sets the order in the text form, and also the order in which the hash
    // combines the values.
    static constexpr std::array<Label<Op::ThinLocalSnapshots>, 3> list{{
        {"volumePath", &Op::ThinLocalSnapshots::volumePath},
        {"bytesToPurge", &Op::ThinLocalSnapshots::bytesToPurge},
        {"urgency", &Op::ThinLocalSnapshots::urgency},
    }};
};
template <>
struct Labels<Op::LaunchctlBootout> {
    static constexpr std::array<Label<Op::LaunchctlBootout>, 2> list{{
        {"domain", &Op::LaunchctlBootout::domain},
        {"plistPath", &Op::LaunchctlBootout::plistPath},
    }};
};
template <>
struct Labels<Op::LaunchctlBootstrap> {
    static constexpr std::array<Label<Op::LaunchctlBootstrap>, 2> list{{
        {"domain", &Op::LaunchctlBootstrap::domain},
        {"plistPath", &Op::LaunchctlBootstrap::plistPath},
    }};
};
template <>
struct Labels<Op::RestoreLaunchdItem> {
    // The domain is last, as in the struct, unlike in the two launchctl cases above.
    static constexpr std::array<Label<Op::RestoreLaunchdItem>, 3> list{{
        {"backupPath", &Op::RestoreLaunchdItem::backupPath},
        {"originalPath", &Op::RestoreLaunchdItem::originalPath},
        {"domain", &Op::RestoreLaunchdItem::domain},
    }};
};

// The case name of a variant index: the capability of the same position.
inline std::string_view caseName(std::size_t index) {
    // One is added to step over `invalid`: index 9, RestoreLaunchdItem, becomes capability 10.
    return rawValue(static_cast<PerformancePrivilegedCapability>(index + 1));
}

}  // namespace brivane::privileged_operation_labels
