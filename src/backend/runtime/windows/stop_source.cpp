#include "backend/runtime/stop_source.h"

#include <windows.h>

#include <condition_variable>
#include <csignal>
#include <deque>
#include <mutex>

namespace qa::stop_source {
namespace {

// The console calls its handler on a thread of its own; requests queue up here.
struct Pending {
  std::mutex mu;
  std::condition_variable arrived;
  std::deque<int> numbers;
};

Pending& pending() {
  static Pending p;
  return p;
}

void deliver(int number) {
  Pending& p = pending();
  {
    std::lock_guard lock(p.mu);
    p.numbers.push_back(number);
  }
  p.arrived.notify_all();
}

BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      deliver(SIGINT);
      return TRUE;
    case CTRL_BREAK_EVENT:
      deliver(SIGBREAK);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      deliver(SIGTERM);
      // Windows ends the process as soon as this returns; holding on gives the orderly
      // shutdown the few seconds the system allows.
      Sleep(INFINITE);
      return TRUE;
    default:
      return FALSE;
  }
}

int pop(std::deque<int>& numbers) {
  const int number = numbers.front();
  numbers.pop_front();
  return number;
}

}  // namespace

void take_over() {
  static const bool installed = SetConsoleCtrlHandler(on_console_event, TRUE) != 0;
  (void)installed;
}

int wait() {
  Pending& p = pending();
  std::unique_lock lock(p.mu);
  p.arrived.wait(lock, [&p] { return !p.numbers.empty(); });
  return pop(p.numbers);
}

std::optional<int> wait_for(std::chrono::milliseconds limit) {
  Pending& p = pending();
  std::unique_lock lock(p.mu);
  if (!p.arrived.wait_for(lock, limit, [&p] { return !p.numbers.empty(); })) return std::nullopt;
  return pop(p.numbers);
}

std::function<void()> waker() {
  return [] { deliver(SIGTERM); };
}

}  // namespace qa::stop_source
