#include "support/program_process.h"

#include "support/standin_process.h"
#include "support/time_scale.h"

#include <csignal>
#include <stdexcept>

namespace qa::test {

std::filesystem::path main_program() { return built_program("src", "quindle_assistant"); }

ProgramProcess::ProgramProcess(const std::filesystem::path& program,
                               const std::vector<std::string>& args,
                               const std::map<std::string, std::string>& env) {
  Pipe out = make_pipe();
  Pipe err = make_pipe();
  try {
    child_ = start_child(program, args, out.write, err.write, env);
  } catch (...) {
    for (PipeEnd* end : {&out.read, &out.write, &err.read, &err.write}) close_pipe_end(*end);
    throw;
  }
  close_pipe_end(out.write);
  close_pipe_end(err.write);
  readers_[0] = std::thread([this, o = out.read] { read_output(0, o); });
  readers_[1] = std::thread([this, e = err.read] { read_output(1, e); });
}

ProgramProcess::~ProgramProcess() {
  if (!wait(std::chrono::milliseconds(0))) {
    kill_child(child_);
    wait(std::chrono::seconds(30));
  }
  // A process it started (or, under Wine, one Wine started for it) may keep the pipes
  // open after it ended: the readers then give up instead of holding the test for ever.
  abandon_output_.store(true);
  for (auto& reader : readers_)
    if (reader.joinable()) reader.join();
}

bool ProgramProcess::signal(int number) { return request_stop(child_, number); }

void ProgramProcess::kill() { kill_child(child_); }

// One thread per stream: a Windows pipe cannot be polled.
void ProgramProcess::read_output(int stream, PipeEnd pipe) {
  std::string pending;
  std::vector<std::string>& lines = stream == 0 ? lines_ : err_lines_;
  for (;;) {
    // Looked at in slices, so that the destructor's giving up is seen.
    if (!wait_readable(pipe, std::chrono::milliseconds(50))) {
      if (!abandon_output_.load()) continue;
      std::lock_guard lock(mu_);
      --open_streams_;
      cv_.notify_all();
      break;
    }
    char buf[4096];
    const long n = read_pipe(pipe, buf, sizeof buf);
    std::lock_guard lock(mu_);
    if (n <= 0) {
      if (!pending.empty()) lines.push_back(pending);
      --open_streams_;
      cv_.notify_all();
      break;
    }
    pending.append(buf, static_cast<std::size_t>(n));
    std::size_t nl;
    while ((nl = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, nl);
      // A Windows program's text mode ends its lines with "\r\n".
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(std::move(line));
      pending.erase(0, nl + 1);
    }
    cv_.notify_all();
  }
  close_pipe_end(pipe);
}

std::vector<std::string> ProgramProcess::lines() const {
  std::lock_guard lock(mu_);
  return lines_;
}

std::vector<std::string> ProgramProcess::stderr_lines() const {
  std::lock_guard lock(mu_);
  return err_lines_;
}

bool ProgramProcess::seen_locked(const std::string& part) const {
  for (const auto* list : {&lines_, &err_lines_}) {
    for (const auto& line : *list) {
      if (line.find(part) != std::string::npos) return true;
    }
  }
  return false;
}

bool ProgramProcess::has_line(const std::string& part) const {
  std::lock_guard lock(mu_);
  return seen_locked(part);
}

bool ProgramProcess::wait_for_line(const std::string& part, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  cv_.wait_for(lock, scaled(timeout), [&] { return seen_locked(part) || open_streams_ == 0; });
  return seen_locked(part);
}

std::optional<int> ProgramProcess::wait(std::chrono::milliseconds timeout) {
  if (status_) return status_;
  status_ = wait_child(child_, scaled(timeout));
  if (status_) {
    // What it printed last is still in the pipe; helpers it started may hold the pipe
    // open longer, so the wait for the end of the output is bounded.
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, scaled(std::chrono::seconds(5)), [this] { return open_streams_ == 0; });
  }
  return status_;
}

std::string ProgramProcess::transcript() const {
  std::lock_guard lock(mu_);
  std::string out = "--- stdout\n";
  for (const auto& line : lines_) out += line + "\n";
  out += "--- stderr\n";
  for (const auto& line : err_lines_) out += line + "\n";
  return out;
}

}  // namespace qa::test
