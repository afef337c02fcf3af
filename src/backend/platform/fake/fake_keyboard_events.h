#pragma once
// Scripted keyboard services for tests: queued synthetic events are handed to the
// installed hook procedure or tap callback, one per message pump or run-loop turn.

#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "backend/platform/keyboard_events.h"
#include "core/event.h"

namespace qa {

class FakeKeyboardHook final : public KeyboardHookApi {
 public:
  // Installation fails with this error code when set.
  std::optional<unsigned long> fail_install;
  void queue(std::uintptr_t message, KbdLlHookRecord record);
  // Set once the queue has been drained by the message pump.
  Event drained;
  std::vector<std::uintptr_t> passed_on() const;  // messages given to call_next_hook
  bool installed() const;
  int uninstall_count() const;

  std::uintptr_t install_low_level_hook(HookProc* proc) override;
  unsigned long last_error() override { return fail_install.value_or(0); }
  std::intptr_t call_next_hook(int n_code, std::uintptr_t w_param, std::intptr_t l_param) override;
  bool pump_one_message() override;
  void uninstall_hook(std::uintptr_t hook) override;

 private:
  mutable std::mutex mu_;
  HookProc* proc_ = nullptr;
  std::deque<std::pair<std::uintptr_t, KbdLlHookRecord>> queue_;
  std::vector<std::uintptr_t> passed_on_;
  int uninstalls_ = 0;
};

class FakeQuartzEvents final : public QuartzEventApi {
 public:
  std::optional<std::string> load_error;  // load() fails with it when set
  bool refuse_tap = false;                // no Accessibility permission
  void queue(std::uint32_t type, TapKeyEvent event);
  Event drained;
  std::uint64_t mask() const;
  bool enabled() const;

  std::optional<std::string> load() override { return load_error; }
  bool create_tap(std::uint64_t event_mask, TapCallback* callback) override;
  void add_to_current_run_loop_and_enable() override;
  void run_loop_for(std::chrono::duration<double> seconds) override;
  void disable_tap() override;

 private:
  mutable std::mutex mu_;
  TapCallback* callback_ = nullptr;
  std::uint64_t mask_ = 0;
  bool enabled_ = false;
  std::deque<std::pair<std::uint32_t, TapKeyEvent>> queue_;
};

}  // namespace qa
