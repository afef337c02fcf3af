#pragma once
// The console's stop requests (Ctrl+C, SIGTERM; on Windows also a closed console).
// The first asks for an orderly shutdown, which may wait for running work up to its
// deadline; a second one, while that shutdown runs, ends the process at once with a
// line that says what was abandoned.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "core/owned_threads.h"

namespace qa {

class StopSignals {
 public:
  // What to say and do on the second signal; the defaults print to standard output
  // and leave with _exit (no destructor runs, no thread is waited for).
  struct Second {
    // What is still running, for the line; "" when nothing is.
    std::function<std::string()> unfinished_work;
    std::function<void(const std::string& line)> print;
    std::function<void(int status)> exit;
  };

  // Takes SIGINT and SIGTERM (Windows: the console's Ctrl+C, Ctrl+Break and close)
  // away from ordinary delivery; on POSIX for the calling thread, so make this before
  // any other thread, which then inherits it.
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Blocks until the first stop signal; returns its number.
  int wait_first();
  // Ends a wait_first() on another thread with a SIGTERM of our own, also one that has
  // not begun yet.
  void wake();
  // From now on a further SIGINT or SIGTERM does what `second` says, at once.
  void watch_for_second(Second second);
  // Ends the watch (idempotent; the destructor does it too). Call it before anything
  // that `second.unfinished_work` reads goes away.
  void end_watch();

  // The line printed on the second signal.
  static std::string abandoned_line(const std::string& unfinished_work);

 private:
  std::atomic<bool> done_{false};
  std::mutex wake_mu_;  // guards the two below
  std::function<void()> wake_waiter_;
  bool wake_early_ = false;  // wake() came before wait_first()
  OwnedThreads watcher_;
};

}  // namespace qa
