/*
 * Turns a Smart Care state or a module status into one short line of text, adding the carried text
 * in parentheses for the cases that have one.
 */
#include "smartcare/smart_care_state.h"

namespace brivane {

std::string describe(const SmartCareState& state) {
    using C = SmartCareState::Case;
    switch (state.kind) {
        case C::scanning:
            return "scanning(" + state.text + ")";
        case C::cleaning:
            return "cleaning(" + state.text + ")";
        case C::error:
            return "error(" + state.text + ")";
        case C::idle:
            return "idle";
        case C::preparing:
            return "preparing";
        case C::permissionRequired:
            return "permissionRequired";
        case C::reviewing:
            return "reviewing";
        case C::done:
            return "done";
    }
    // Both switches name each case and have no default, so a compiler that warns about unhandled
    // cases can point here when one is added; a kind outside the enum ends as "?".
    return "?";
}

std::string describe(const ModuleStatus& status) {
    using C = ModuleStatus::Case;
    switch (status.kind) {
        case C::scanning:
            return "scanning(" + status.text + ")";
        case C::finished:
            return "finished(" + status.text + ")";
        case C::error:
            return "error(" + status.text + ")";
        case C::pending:
            return "pending";
        case C::skipped:
            return "skipped";
    }
    return "?";
}

}  // namespace brivane
