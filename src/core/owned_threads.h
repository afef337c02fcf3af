#pragma once
// Threads that one object owns: each starts under a name, ended ones are joined at the
// next start, and join_all (or the destructor) waits for every one, including those
// started while it waits. A thread that calls join_all on its own group is let go
// instead of joined, since it cannot wait for itself; it only returns after that.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qa {

class OwnedThreads {
 public:
  OwnedThreads() = default;
  ~OwnedThreads();
  OwnedThreads(const OwnedThreads&) = delete;
  OwnedThreads& operator=(const OwnedThreads&) = delete;

  // Starts `body` on a new thread named `name`. Throws std::system_error when the
  // system cannot start a thread.
  void start(const std::string& name, std::function<void()> body);

  // Waits for every thread of the group, those started meanwhile included; safe to call
  // more than once. When two threads call it at once, each joins the threads it took, so
  // one may return while the other is still joining.
  void join_all();

  // Threads started and not yet joined (ended ones included until the next start).
  std::size_t size() const;

 private:
  struct Entry {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };
  mutable std::mutex mu_;  // guards threads_
  std::vector<Entry> threads_;
};

}  // namespace qa
