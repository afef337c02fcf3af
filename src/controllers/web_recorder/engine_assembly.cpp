#include "controllers/web_recorder/engine_assembly.h"

#include "backend/platform/launcher.h"
#include "backend/runtime/identity.h"
#include "models/logs/request_body_cleanup.h"

namespace qa {
namespace {

ArkClientConfig ark_config(const SettingsStore& store, const std::string& endpoint) {
  ArkClientConfig config = ark_client_config([&store] { return store.get_ark_api_key(); });
  if (!endpoint.empty()) config.endpoint = endpoint;
  return config;
}

}  // namespace

EngineAssembly::EngineAssembly(Foundation& foundation, ScreenBackend screen, RecorderHooks hooks,
                               std::ostream& console, const EngineOptions& options)
    : cache_(*foundation.cloud_api),
      store_({foundation.paths.CONFIG_PATH, foundation.paths.INTEGRATIONS_PATH,
              foundation.paths.LOG_DIR},
             cache_),
      screen_(std::move(screen)),
      ark_(ark_config(store_, options.ark_endpoint)),
      report_ark_(ark_config(store_, options.ark_endpoint)),
      request_body_cleanup_(LogFolders{foundation.paths.LOG_DIR, foundation.env.home}) {
  if (!hooks.start_request_body_cleanup) {
    hooks.start_request_body_cleanup = [this](StatusSink on_status) {
      request_body_cleanup_.start(std::move(on_status));
    };
  }
  if (!hooks.start_detached) {
    hooks.start_detached = [](const std::string& program, const std::vector<std::string>& args) {
      host_launcher().start_detached(program, args);
    };
  }
  if (hooks.reports.cloud == nullptr) {
    CloudAPI* api = foundation.cloud_api.get();
    hooks.reports = {api, &report_ark_, [api] { return api->device_id(); },
                     [file = foundation.paths.USER_CONFIG_FILE] { return load_user_config(file); }};
  }
  ActiveWindowSource* active_window = options.active_window;
  if (active_window == nullptr) {
    host_active_window_ = host_active_window_source();
    active_window = host_active_window_.get();
  }
  recorder_ = std::make_unique<WebRecorderApp>(RecorderParts{
      *foundation.cloud_api, store_, screen_, ark_, console, foundation.paths.IDLE_BUFFER_FILE,
      foundation.env.platform, *options.clock, options.timing, std::move(hooks),
      SummaryParts{&ark_}, UserStateParts{foundation.paths.DATA_DIR, active_window}});
}

EngineAssembly::~EngineAssembly() {
  // The clean-up reports to the recorder's status ring: end it first.
  request_body_cleanup_.stop();
  recorder_.reset();
}

}  // namespace qa
