#pragma once
// The real engine (cloud client, settings store, Ark client, record writer) on a temp
// data folder, logged in with a bound device, against given service addresses.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "backend/platform/fake/fake_screen.h"
#include "backend/runtime/foundation.h"
#include "controllers/web_recorder/engine_assembly.h"
#include "core/files.h"
#include "support/engine_on_cloud.h"
#include "support/eventually.h"
#include "support/recorder_timing.h"
#include "support/standin_process.h"
#include "support/status_lines.h"
#include "support/temp_dir.h"

namespace qa::test {

inline constexpr const char* kPhone = "13800000000";
inline constexpr const char* kDeviceId = "0123456789abcdef0123456789abcdef";

// A seed with the user, this device bound to them, and settings that let the engine
// capture at once.
inline Json bound_device_seed(const std::string& ark_key, Json settings = Json::object()) {
  Json global = {{"interval_sec", 3600},
                 {"mouse_idle_cycles", 10},
                 {"analysis_prompt", "描述屏幕"},
                 {"ark_model", "doubao-seed-2-0-mini-260215"},
                 {"ark_api_key", ark_key}};
  for (auto& [k, v] : settings.items()) global[k] = v;
  return {{"users", {{{"phone", kPhone}, {"name", "张三"}, {"position", "工程师"}}}},
          {"devices", {{{"phone", kPhone}, {"device_id", kDeviceId}, {"device_name", "测试机"}}}},
          {"global_settings", global}};
}

struct RealEngine {
  RealEngine(const std::string& cloud_base, const std::string& ark_endpoint, ScreenBackend screen,
             RecorderTiming timing = fast_timing()) {
    std::filesystem::create_directories(dir.path() / "app" / "assets");
    std::filesystem::create_directories(dir.path() / "home");
    write_file(dir.path() / "app" / ".device_id", kDeviceId);
    write_file(dir.path() / "app" / "user_config.json",
               dump_pretty({{"phone", kPhone}, {"name", "张三"}}));
    RunEnvironment env;
    env.platform = PlatformKind::other;
    env.packaged = false;
    env.executable = dir.path() / "app" / "quindle_assistant";
    env.home = dir.path() / "home";
    env.project_root = dir.path() / "app";
    env.package_dir = dir.path() / "app" / "src";
    env.runtime_source_dir = dir.path() / "app" / "src" / "backend" / "runtime";
    foundation =
        start_foundation(env, MachineFacts{std::nullopt, "test-host", "Linux"}, cloud_base);
    RecorderHooks hooks;
    hooks.echo_status = [this](const std::string& line) { lines.add_echoed(line); };
    engine = std::make_unique<EngineAssembly>(
        foundation, std::move(screen), std::move(hooks), console,
        EngineOptions{timing, &SystemClock::instance(), ark_endpoint});
  }
  ~RealEngine() { engine.reset(); }

  WebRecorderApp& app() { return engine->recorder(); }
  std::vector<std::string> status() const { return lines.all(); }
  int count(const std::string& text) const { return lines.count(text); }
  bool has(const std::string& text) const { return lines.has(text); }
  int count_prefix(const std::string& prefix) const { return lines.count_prefix(prefix); }

  TempDir dir;
  Foundation foundation;
  std::ostringstream console;
  StatusLines lines;
  std::unique_ptr<EngineAssembly> engine;
};

}  // namespace qa::test
