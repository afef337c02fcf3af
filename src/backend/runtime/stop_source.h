#pragma once
// How the platform hands the console's stop requests (Ctrl+C, SIGTERM, a closed
// console window) to StopSignals, each as the number of its C signal.

#include <chrono>
#include <functional>
#include <optional>

namespace qa::stop_source {

// Takes stop requests away from their default action (ending the process). POSIX: for
// the calling thread and the threads it starts later.
void take_over();
// Blocks until the next request.
int wait();
// As wait(), giving up after `limit`.
std::optional<int> wait_for(std::chrono::milliseconds limit);
// What gives the calling thread, blocked in wait() then, a SIGTERM of our own; callable
// from any thread, also before the calling thread has begun to wait.
std::function<void()> waker();

}  // namespace qa::stop_source
