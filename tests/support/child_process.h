#pragma once
// Child processes and pipes for the launchers of the stand-ins and the program: fork
// and exec on POSIX, CreateProcessW on Windows.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/types.h>
#endif

namespace qa::test {

#ifdef _WIN32
using ProcessId = unsigned long;
using PipeEnd = void*;
#else
using ProcessId = pid_t;
using PipeEnd = int;
#endif
extern const PipeEnd kNoPipe;

// A pipe to read a child's output: neither end is inherited by children unless handed
// to start_child. Throws std::runtime_error.
struct Pipe {
  PipeEnd read = kNoPipe;
  PipeEnd write = kNoPipe;
};
Pipe make_pipe();
void close_pipe_end(PipeEnd& end);
// Blocks until something arrives; <= 0 at the end of the stream.
long read_pipe(PipeEnd end, char* data, std::size_t size);
// Whether read_pipe would return within timeout (data or the end of the stream).
bool wait_readable(PipeEnd end, std::chrono::milliseconds timeout);

struct Child {
  ProcessId id = 0;
#ifdef _WIN32
  void* process = nullptr;
  void* stop_event = nullptr;  // a stand-in's stop event, see tools/common/standin_cli.h
#endif
};

// Starts program with args, its standard output going to out and, unless kNoPipe, its
// standard error to err. env: variables set (or, with an empty value, removed) on top
// of this process's. The child ends with this process: on Linux it gets SIGTERM when
// the thread that started it ends, on Windows it is killed with the test process.
// Throws std::runtime_error when it cannot start.
Child start_child(const std::filesystem::path& program, const std::vector<std::string>& args,
                  PipeEnd out, PipeEnd err = kNoPipe,
                  const std::map<std::string, std::string>& env = {});

// The exit status as a shell gives it (128 + the signal when killed); nullopt when
// still running after timeout. Once it returned a status, the child is gone.
std::optional<int> wait_child(Child& child, std::chrono::milliseconds timeout);

// Asks the child to stop: the signal on POSIX; on Windows the stand-ins' stop event and
// a Ctrl+Break, which reaches only a program with a console. False when neither the
// signal nor the Ctrl+Break could be sent.
bool request_stop(const Child& child, int posix_signal);
// Ends the child at once, with kKilledStatus.
void kill_child(const Child& child);
inline constexpr int kKilledStatus = 128 + 9;  // as SIGKILL gives it

// The built program of this build tree at dir/name (with .exe on Windows).
std::filesystem::path built_program(const std::filesystem::path& dir, const std::string& name);

}  // namespace qa::test
