// Runs blocking helper calls on a thread of their own, as the product does: the client
// refuses the main thread.
#pragma once

#include <optional>
#include <thread>
#include <type_traits>

namespace brivane::testing {

template <typename Work>
auto offMainThread(Work work) -> std::invoke_result_t<Work> {
    using Value = std::invoke_result_t<Work>;
    if constexpr (std::is_void_v<Value>) {
        std::thread(work).join();
    } else {
        std::optional<Value> value;
        std::thread([&] { value.emplace(work()); }).join();
        return std::move(*value);
    }
}

}  // namespace brivane::testing
