#pragma once
// A fixed set of named threads that run submitted jobs in order of submission.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qa {

enum class JobOutcome { completed, failed, cancelled };

class WorkerPool {
 public:
  using Job = std::function<void()>;
  // Runs once for every accepted job, however it ends: after the job returned or threw,
  // or when shutdown cancelled it before it started.
  using Done = std::function<void(JobOutcome)>;

  // Threads are named name_prefix + "_" + index.
  WorkerPool(std::string name_prefix, int size);
  // Cancels what is queued and joins the threads (running jobs finish first).
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues a job; false (and on_done is not called) once shutdown has begun.
  bool submit(Job job, Done on_done = {});
  // Does not wait: queued jobs are cancelled, running ones go on to their end.
  void shutdown();
  // Waits for the threads to end; shutdown() first.
  void join();
  // Jobs running now (not those still queued).
  int running_count() const;

 private:
  struct Item {
    Job job;
    Done done;
  };
  void run();

  std::string prefix_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Item> queue_;
  bool stopping_ = false;
  int running_ = 0;
  std::vector<std::thread> threads_;
  std::mutex join_mu_;
};

// Names the calling thread (truncated to what the system allows).
void set_current_thread_name(const std::string& name);

}  // namespace qa
