#pragma once
// A tray toolkit for tests. Its icons either run a loop of their own (run() blocks and
// performs posted menu clicks on that thread, as a real toolkit's thread does) or live
// on the caller's loop (clicks run where activate() is called). It records what was
// asked of it and can be told to refuse making icons.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "backend/platform/tray.h"

namespace qa {

class FakeTrayToolkit final : public TrayToolkit {
 public:
  explicit FakeTrayToolkit(bool own_loop = true) : own_loop_(own_loop) {}

  std::unique_ptr<TrayIcon> create_icon(TrayIconRequest request) override;

  // create_icon throws std::runtime_error with this text while set.
  void fail_creation(std::optional<std::string> error) { failure_ = std::move(error); }

  // What every created icon was made from, in order (the newest with its menu as
  // set_menu last replaced it).
  std::vector<TrayIconRequest> created() const;
  // The newest icon's tooltip as set_tooltip last set it ("" before), and its menu.
  std::string tooltip() const;
  std::vector<std::string> menu_titles() const;
  // Clicks menu item `index` of the newest icon: on its loop thread when it has one
  // (returns once posted), else here. False when there is no icon or it is stopped.
  bool click(std::size_t index);
  // Waits until the newest icon's loop is running / has ended, or the time is up.
  bool wait_running(std::chrono::milliseconds timeout);
  bool wait_loop_ended(std::chrono::milliseconds timeout);

  struct Stats {
    int stop_calls = 0;
    int destroyed = 0;
    // An icon destroyed while one of its own menu actions was still running.
    int destroyed_in_action = 0;
    std::optional<std::thread::id> loop_thread;
    std::vector<std::thread::id> action_threads;
  };
  Stats stats() const;

  struct IconState;

 private:
  const bool own_loop_;
  std::optional<std::string> failure_;
  std::shared_ptr<IconState> shared_;
};

}  // namespace qa
