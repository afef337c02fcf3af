#pragma once
// The real recording engine on a given cloud client and data folder, with a fake main
// screen, for the tests and benches of the layers above it. Its background work is never
// started: only the calls under test (and what they start) reach the cloud.

#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "backend/platform/active_window.h"
#include "backend/platform/fake/fake_screen.h"
#include "backend/platform/launcher.h"
#include "backend/runtime/foundation.h"
#include "controllers/web_recorder/engine_assembly.h"

namespace qa::test {

// One small solid screen with the pointer at rest.
inline ScreenBackend fake_main_screen(int width = 64, int height = 48) {
  ScreenBackend b;
  b.system = ScreenSystem::other;
  auto screen = std::make_shared<FakeMainScreen>();
  screen->image = fake_solid_image(width, height, 200, 100, 50);
  screen->pointer = std::make_pair(10, 20);
  b.main_screen = screen;
  return b;
}

class EngineOnCloud {
 public:
  // paths: the client's; the engine's files left empty go into its data folder.
  // launcher: what "open the log folder" starts; ark_endpoint: where report and summary
  // jobs call the model.
  EngineOnCloud(std::unique_ptr<CloudAPI> cloud, const Paths& paths, ProcessLauncher& launcher,
                const std::string& ark_endpoint, ScreenBackend screen = fake_main_screen()) {
    foundation_.env.platform = PlatformKind::other;
    foundation_.env.home = paths.DATA_DIR / "home";
    foundation_.paths = paths;
    // The engine's own files that a client-only folder leaves out go into its data folder.
    Paths& p = foundation_.paths;
    for (auto [file, name] :
         {std::pair{&p.CONFIG_PATH, "config.json"},
          std::pair{&p.INTEGRATIONS_PATH, "integrations.json"}, std::pair{&p.LOG_DIR, "log"},
          std::pair{&p.IDLE_BUFFER_FILE, "idle_buffer.json"}}) {
      if (file->empty()) *file = p.DATA_DIR / name;
    }
    foundation_.cloud_api = std::move(cloud);
    RecorderHooks hooks;
    hooks.start_detached = [&launcher](const std::string& program,
                                       const std::vector<std::string>& args) {
      launcher.start_detached(program, args);
    };
    engine_ = std::make_unique<EngineAssembly>(
        foundation_, std::move(screen), std::move(hooks), console_,
        EngineOptions{{}, &SystemClock::instance(), ark_endpoint, &no_window_});
  }

  WebRecorderApp& app() { return engine_->recorder(); }
  CloudAPI& cloud() { return *foundation_.cloud_api; }
  EngineAssembly& assembly() { return *engine_; }

 private:
  class NoWindow final : public ActiveWindowSource {
   public:
    std::optional<ActiveWindow> active_window() override { return std::nullopt; }
  };

  Foundation foundation_;
  std::ostringstream console_;
  NoWindow no_window_;
  std::unique_ptr<EngineAssembly> engine_;
};

}  // namespace qa::test
