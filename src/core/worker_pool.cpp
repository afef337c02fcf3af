#include "core/worker_pool.h"

#if defined(_WIN32)
#include <windows.h>

#include "core/wide_text.h"
#else
#include <pthread.h>
#endif

namespace qa {

#if defined(_WIN32)
namespace {

// SetThreadDescription came with Windows 10 1607; looked up so that older systems
// (and Wine versions without it) still start.
using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);

SetThreadDescriptionFn set_thread_description() {
  static const SetThreadDescriptionFn fn = [] {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    FARPROC found = kernel != nullptr ? GetProcAddress(kernel, "SetThreadDescription") : nullptr;
    return reinterpret_cast<SetThreadDescriptionFn>(reinterpret_cast<void*>(found));
  }();
  return fn;
}

}  // namespace
#endif

void set_current_thread_name(const std::string& name) {
#if defined(_WIN32)
  if (SetThreadDescriptionFn fn = set_thread_description())
    fn(GetCurrentThread(), to_wide(name).c_str());
#elif defined(__APPLE__)
  pthread_setname_np(name.c_str());
#elif defined(__linux__)
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
#else
  (void)name;
#endif
}

WorkerPool::WorkerPool(std::string name_prefix, int size) : prefix_(std::move(name_prefix)) {
  threads_.reserve(static_cast<std::size_t>(size));
  for (int i = 0; i < size; ++i) {
    threads_.emplace_back([this, i] {
      set_current_thread_name(prefix_ + "_" + std::to_string(i));
      run();
    });
  }
}

WorkerPool::~WorkerPool() {
  shutdown();
  join();
}

bool WorkerPool::submit(Job job, Done on_done) {
  {
    std::lock_guard lock(mu_);
    if (stopping_) return false;
    queue_.push_back(Item{std::move(job), std::move(on_done)});
  }
  cv_.notify_one();
  return true;
}

void WorkerPool::shutdown() {
  std::deque<Item> cancelled;
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    cancelled.swap(queue_);
  }
  cv_.notify_all();
  for (auto& item : cancelled) {
    if (item.done) item.done(JobOutcome::cancelled);
  }
}

void WorkerPool::join() {
  std::lock_guard lock(join_mu_);
  for (auto& t : threads_) {
    if (t.joinable() && t.get_id() != std::this_thread::get_id()) t.join();
  }
}

int WorkerPool::running_count() const {
  std::lock_guard lock(mu_);
  return running_;
}

void WorkerPool::run() {
  while (true) {
    Item item;
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      item = std::move(queue_.front());
      queue_.pop_front();
      ++running_;
    }
    JobOutcome outcome = JobOutcome::completed;
    try {
      item.job();
    } catch (...) {
      outcome = JobOutcome::failed;
    }
    if (item.done) item.done(outcome);
    std::lock_guard lock(mu_);
    --running_;
  }
}

}  // namespace qa
