#pragma once
// The last status lines the user should see ("%H:%M:%S text"), oldest first.

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/time.h"

namespace qa {

class StatusRing {
 public:
  static constexpr std::size_t CAPACITY = 30;
  // A status line is one line of at most this many code points after the time; longer
  // reasons (a whole HTML error page) are cut, their full text stays with the record.
  static constexpr std::size_t MAX_TEXT = 300;
  // echo, when given, also receives every line (the headless run prints them).
  explicit StatusRing(const Clock& clock, std::function<void(const std::string&)> echo = {});

  void push(const std::string& text);
  std::vector<std::string> lines() const;

 private:
  const Clock& clock_;
  std::function<void(const std::string&)> echo_;
  mutable std::mutex mu_;  // guards lines_; innermost
  std::deque<std::string> lines_;
};

}  // namespace qa
