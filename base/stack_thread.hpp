#pragma once

#include <cstddef>
#include <expected>
#include <functional>

namespace tavrelle {

// Runs `work` on a new thread named `name` with a stack of `stack_bytes` and waits for it to end.
// The error is the errno value of a thread that could not be made (the work then never ran); an
// exception that `work` lets out is thrown again here, on the caller's thread.
std::expected<void, int> run_on_thread(std::size_t stack_bytes, const char* name,
                                       const std::function<void()>& work);

} // namespace tavrelle
