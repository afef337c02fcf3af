#include "backend/platform/fake/fake_keyboard_events.h"

#include <thread>

namespace qa {

void FakeKeyboardHook::queue(std::uintptr_t message, KbdLlHookRecord record) {
  std::lock_guard lock(mu_);
  queue_.emplace_back(message, record);
}

std::vector<std::uintptr_t> FakeKeyboardHook::passed_on() const {
  std::lock_guard lock(mu_);
  return passed_on_;
}

bool FakeKeyboardHook::installed() const {
  std::lock_guard lock(mu_);
  return proc_ != nullptr;
}

int FakeKeyboardHook::uninstall_count() const {
  std::lock_guard lock(mu_);
  return uninstalls_;
}

std::uintptr_t FakeKeyboardHook::install_low_level_hook(HookProc* proc) {
  if (fail_install) return 0;
  std::lock_guard lock(mu_);
  proc_ = proc;
  return 0x1234;
}

std::intptr_t FakeKeyboardHook::call_next_hook(int, std::uintptr_t w_param, std::intptr_t) {
  std::lock_guard lock(mu_);
  passed_on_.push_back(w_param);
  return 0;
}

bool FakeKeyboardHook::pump_one_message() {
  std::unique_lock lock(mu_);
  if (queue_.empty()) {
    drained.set();
    return false;
  }
  auto [message, record] = queue_.front();
  queue_.pop_front();
  HookProc* proc = proc_;
  lock.unlock();
  // The system calls the hook while the installing thread takes its messages.
  (*proc)(0, message, reinterpret_cast<std::intptr_t>(&record));
  return true;
}

void FakeKeyboardHook::uninstall_hook(std::uintptr_t) {
  std::lock_guard lock(mu_);
  proc_ = nullptr;
  ++uninstalls_;
}

void FakeQuartzEvents::queue(std::uint32_t type, TapKeyEvent event) {
  std::lock_guard lock(mu_);
  queue_.emplace_back(type, event);
}

std::uint64_t FakeQuartzEvents::mask() const {
  std::lock_guard lock(mu_);
  return mask_;
}

bool FakeQuartzEvents::enabled() const {
  std::lock_guard lock(mu_);
  return enabled_;
}

bool FakeQuartzEvents::create_tap(std::uint64_t event_mask, TapCallback* callback) {
  if (refuse_tap) return false;
  std::lock_guard lock(mu_);
  mask_ = event_mask;
  callback_ = callback;
  return true;
}

void FakeQuartzEvents::add_to_current_run_loop_and_enable() {
  std::lock_guard lock(mu_);
  enabled_ = true;
}

void FakeQuartzEvents::run_loop_for(std::chrono::duration<double>) {
  std::unique_lock lock(mu_);
  auto events = std::move(queue_);
  queue_.clear();
  TapCallback* callback = callback_;
  lock.unlock();
  for (const auto& [type, event] : events) (*callback)(type, event);
  drained.set();
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void FakeQuartzEvents::disable_tap() {
  std::lock_guard lock(mu_);
  enabled_ = false;
}

}  // namespace qa
