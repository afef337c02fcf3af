#pragma once
// Starting a helper program (the file browser) that the engine never waits for.

#include <string>
#include <vector>

namespace qa {

// Starts program with args, searched on PATH, without a shell, detached from this
// process so that no child is left to reap. Throws std::runtime_error with the reason
// when the program cannot be started.
void start_detached_process(const std::string& program, const std::vector<std::string>& args);

}  // namespace qa
