#pragma once
// The status lines a test collects from an engine or one of its parts; any thread may add.

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace qa::test {

class StatusLines {
 public:
  void add(std::string line) {
    std::lock_guard lock(mu_);
    lines_.push_back(std::move(line));
  }
  // An echoed line starts with its time, "HH:MM:SS ": keep what follows.
  void add_echoed(const std::string& line) { add(line.substr(9)); }

  std::vector<std::string> all() const {
    std::lock_guard lock(mu_);
    return lines_;
  }
  int count(const std::string& text) const {
    auto lines = all();
    return static_cast<int>(std::count(lines.begin(), lines.end(), text));
  }
  int count_prefix(const std::string& prefix) const {
    auto lines = all();
    return static_cast<int>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
  }
  bool has(const std::string& text) const { return count(text) > 0; }

 private:
  mutable std::mutex mu_;  // guards lines_
  std::vector<std::string> lines_;
};

}  // namespace qa::test
