/*
 * Runs a task inside a catch for standard exceptions, whose text it prints, and another for
 * anything else thrown.
 */
#include "platform/dispatch/dispatch_types.h"

#include <cstdio>
#include <exception>
#include <string>

namespace brivane::platform::detail {

void runReportingErrors(std::string_view where, const DispatchTask& task) noexcept {
    try {
        task();
    } catch (const std::exception& error) {
        // The precision bounds the read, since a string_view need not end in a null.
        std::fprintf(stderr, "brivane: a task on %.*s threw: %s\n", static_cast<int>(where.size()),
                     where.data(), error.what());
    } catch (...) {
        std::fprintf(stderr, "brivane: a task on %.*s threw a non-standard exception\n",
                     static_cast<int>(where.size()), where.data());
    }
}

}  // namespace brivane::platform::detail
