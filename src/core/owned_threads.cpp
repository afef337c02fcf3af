#include "core/owned_threads.h"

#include "core/worker_pool.h"

namespace qa {

OwnedThreads::~OwnedThreads() { join_all(); }

void OwnedThreads::start(const std::string& name, std::function<void()> body) {
  std::lock_guard lock(mu_);
  // Over a long run many short threads come and go; join the ended ones here rather
  // than keep them until the owner goes.
  std::erase_if(threads_, [](Entry& e) {
    if (!e.finished->load()) return false;
    e.thread.join();
    return true;
  });
  auto finished = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([name, finished, body = std::move(body)] {
    set_current_thread_name(name);
    try {
      body();
    } catch (...) {
      // An owned thread has nobody to report to; its body reports what matters itself.
    }
    finished->store(true);
  });
  threads_.push_back(Entry{std::move(thread), std::move(finished)});
}

void OwnedThreads::join_all() {
  while (true) {
    std::vector<Entry> threads;
    {
      std::lock_guard lock(mu_);
      threads.swap(threads_);
    }
    if (threads.empty()) return;
    for (Entry& e : threads) {
      if (e.thread.get_id() == std::this_thread::get_id()) {
        e.thread.detach();
      } else {
        e.thread.join();
      }
    }
  }
}

std::size_t OwnedThreads::size() const {
  std::lock_guard lock(mu_);
  return threads_.size();
}

}  // namespace qa
