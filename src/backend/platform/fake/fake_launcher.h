#pragma once
// Records what would have been started; fails on request.

#include <mutex>
#include <optional>

#include "backend/platform/launcher.h"

namespace qa {

class FakeLauncher final : public ProcessLauncher {
 public:
  struct Launch {
    std::string program;  // "open" for open_detached
    std::vector<std::string> args;
  };
  std::optional<std::string> fail_with;

  void start_detached(const std::filesystem::path& program,
                      const std::vector<std::string>& args) override {
    record({program.string(), args});
  }
  void open_detached(const std::string& target) override { record({"open", {target}}); }
  std::vector<Launch> launches() const {
    std::lock_guard lock(mu_);
    return launches_;
  }

 private:
  void record(Launch l) {
    if (fail_with) throw LaunchError(*fail_with);
    std::lock_guard lock(mu_);
    launches_.push_back(std::move(l));
  }
  mutable std::mutex mu_;
  std::vector<Launch> launches_;
};

}  // namespace qa
