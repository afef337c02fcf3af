#pragma once
// How the platform hands the console's stop requests (Ctrl+C, SIGTERM, a closed
// console window) to StopSignals, each as the number of its C signal.

#include <chrono>
#include <optional>
#include <thread>

namespace qa::stop_source {

// Takes stop requests away from their default action (ending the process). POSIX: for
// the calling thread and the threads it starts later.
void take_over();
// Blocks until the next request.
int wait();
// As wait(), giving up after `limit`.
std::optional<int> wait_for(std::chrono::milliseconds limit);
// Gives `waiting`, blocked in wait(), a SIGTERM of our own.
void wake(std::thread& waiting);

}  // namespace qa::stop_source
