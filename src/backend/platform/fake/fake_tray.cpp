#include "backend/platform/fake/fake_tray.h"

#include <stdexcept>

namespace qa {

// Shared by the toolkit and its icons, so the toolkit can look at icons that are gone.
// Everything but the click bookkeeping is about the newest icon.
struct FakeTrayToolkit::IconState {
  mutable std::mutex mu;
  std::condition_variable cv;
  std::vector<TrayIconRequest> created;
  FakeTrayToolkit::Stats stats;
  bool alive = false;
  bool stopped = false;
  bool running = false;
  bool loop_ended = false;
  int in_action = 0;
  std::deque<std::size_t> posted;
  std::string tooltip;

  // Runs a menu action of the newest icon with the lock released, as a toolkit calls
  // back into the program.
  void perform(std::unique_lock<std::mutex>& lock, std::size_t index) {
    if (stopped || index >= created.back().menu.size()) return;
    const auto action = created.back().menu[index].action;
    stats.action_threads.push_back(std::this_thread::get_id());
    ++in_action;
    lock.unlock();
    if (action) action();
    lock.lock();
    --in_action;
    cv.notify_all();
  }
};

namespace {

class FakeTrayIcon final : public TrayIcon {
 public:
  FakeTrayIcon(std::shared_ptr<FakeTrayToolkit::IconState> state, bool own_loop)
      : state_(std::move(state)), own_loop_(own_loop) {}
  ~FakeTrayIcon() override {
    std::lock_guard lock(state_->mu);
    ++state_->stats.destroyed;
    if (state_->in_action > 0) ++state_->stats.destroyed_in_action;
    state_->alive = false;
  }

  bool has_own_loop() const override { return own_loop_; }

  void run() override {
    if (!own_loop_) return;
    std::unique_lock lock(state_->mu);
    state_->running = true;
    state_->stats.loop_thread = std::this_thread::get_id();
    state_->cv.notify_all();
    while (!state_->stopped) {
      state_->cv.wait(lock, [&] { return state_->stopped || !state_->posted.empty(); });
      while (!state_->stopped && !state_->posted.empty()) {
        const std::size_t index = state_->posted.front();
        state_->posted.pop_front();
        state_->perform(lock, index);
      }
    }
    state_->posted.clear();
    state_->running = false;
    state_->loop_ended = true;
    state_->cv.notify_all();
  }

  void set_tooltip(const std::string& text) override {
    std::lock_guard lock(state_->mu);
    state_->tooltip = text;
  }
  // Clicks read the newest menu; one running keeps its own copy of its action.
  void set_menu(std::vector<TrayMenuItem> menu) override {
    std::lock_guard lock(state_->mu);
    state_->created.back().menu = std::move(menu);
  }

  void stop() override {
    std::lock_guard lock(state_->mu);
    ++state_->stats.stop_calls;
    state_->stopped = true;
    state_->cv.notify_all();
  }

 private:
  std::shared_ptr<FakeTrayToolkit::IconState> state_;
  const bool own_loop_;
};

}  // namespace

std::unique_ptr<TrayIcon> FakeTrayToolkit::create_icon(TrayIconRequest request) {
  if (failure_) throw std::runtime_error(*failure_);
  if (!shared_) shared_ = std::make_shared<IconState>();
  std::lock_guard lock(shared_->mu);
  shared_->created.push_back(std::move(request));
  shared_->alive = true;
  shared_->stopped = false;
  shared_->running = false;
  shared_->loop_ended = false;
  return std::make_unique<FakeTrayIcon>(shared_, own_loop_);
}

std::vector<TrayIconRequest> FakeTrayToolkit::created() const {
  if (!shared_) return {};
  std::lock_guard lock(shared_->mu);
  return shared_->created;
}

std::string FakeTrayToolkit::tooltip() const {
  if (!shared_) return "";
  std::lock_guard lock(shared_->mu);
  return shared_->tooltip;
}

std::vector<std::string> FakeTrayToolkit::menu_titles() const {
  std::vector<std::string> titles;
  if (!shared_) return titles;
  std::lock_guard lock(shared_->mu);
  if (shared_->created.empty()) return titles;
  for (const auto& item : shared_->created.back().menu) titles.push_back(item.title);
  return titles;
}

bool FakeTrayToolkit::click(std::size_t index) {
  if (!shared_) return false;
  std::unique_lock lock(shared_->mu);
  if (!shared_->alive || shared_->stopped) return false;
  if (own_loop_) {
    shared_->posted.push_back(index);
    shared_->cv.notify_all();
  } else {
    shared_->perform(lock, index);
  }
  return true;
}

namespace {

template <class Pred>
bool wait_on(FakeTrayToolkit::IconState* state, std::chrono::milliseconds timeout, Pred pred) {
  if (state == nullptr) return false;
  std::unique_lock lock(state->mu);
  return state->cv.wait_for(lock, timeout, [&] { return pred(*state); });
}

}  // namespace

bool FakeTrayToolkit::wait_running(std::chrono::milliseconds timeout) {
  return wait_on(shared_.get(), timeout, [](const IconState& s) { return s.running; });
}

bool FakeTrayToolkit::wait_loop_ended(std::chrono::milliseconds timeout) {
  return wait_on(shared_.get(), timeout, [](const IconState& s) { return s.loop_ended; });
}

FakeTrayToolkit::Stats FakeTrayToolkit::stats() const {
  if (!shared_) return {};
  std::lock_guard lock(shared_->mu);
  return shared_->stats;
}

}  // namespace qa
