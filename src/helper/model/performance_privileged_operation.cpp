/*
 * Writes an operation as text and hashes it by walking the label table of the case it holds. Both
 * read the values through the table's member pointers, so a new field takes part in them once it
 * is listed there, and not before.
 */
#include "helper/model/performance_privileged_operation.h"

#include "helper/model/debug_text.h"
#include "helper/model/model_hash.h"
#include "helper/model/performance_privileged_operation_labels.h"

namespace brivane {

namespace labels = privileged_operation_labels;

std::string PerformancePrivilegedOperation::description() const {
    std::string text(labels::caseName(payload_.index()));
    std::visit(
        [&text](const auto& values) {
            using Case = std::decay_t<decltype(values)>;
            const auto& list = labels::Labels<Case>::list;
            if (list.empty())
                return;
            text += '(';
            bool first = true;
            for (const auto& [label, member] : list) {
                if (!first)
                    text += ", ";
                first = false;
                text += label;
                text += ": ";
                text += debugQuoted(values.*member);
            }
            text += ')';
        },
        payload_);
    return text;
}

}  // namespace brivane

std::size_t std::hash<brivane::PerformancePrivilegedOperation>::operator()(
    const brivane::PerformancePrivilegedOperation& operation) const noexcept {
    // Starting from the index separates cases that hold equal texts: a bootout and a bootstrap of
    // the same domain and plist start from 7 and 8.
    std::size_t seed = operation.payload().index();
    std::visit(
        [&seed](const auto& values) {
            using Case = std::decay_t<decltype(values)>;
            for (const auto& entry : brivane::privileged_operation_labels::Labels<Case>::list) {
                brivane::model_hash::combine(seed, brivane::model_hash::of(values.*entry.second));
            }
        },
        operation.payload());
    return seed;
}
