#include "api/desktop_api/desktop_web_api.h"

#include <ostream>
#include <stdexcept>

#include "api/desktop_api/method_table.h"

namespace qa {

DesktopWebApi::DesktopWebApi(WebRecorderApp& app, CloudAPI& cloud, UpdateManager& updates,
                             const PlatformStartup& startup, ProcessLauncher& launcher,
                             DesktopApiOptions options)
    : options_(std::move(options)),
      window_(app, options_, timers_),
      session_(app, cloud),
      settings_(app, cloud, startup),
      logs_(cloud, options_),
      reports_(app, cloud, window_, options_),
      dashboard_(app, cloud, session_, settings_),
      updates_(cloud, updates, launcher, window_, options_, timers_) {
  dashboard_.register_with(dispatcher_);
  session_.register_with(dispatcher_);
  logs_.register_with(dispatcher_);
  settings_.register_with(dispatcher_);
  reports_.register_with(dispatcher_);
  updates_.register_with(dispatcher_);
  window_.register_with(dispatcher_);
}

DesktopWebApi::~DesktopWebApi() { timers_.cancel_all(); }

void ensure_api_methods_exposed(Window& window, const DesktopWebApi& api, std::ostream& console) {
  const ApiDispatcher& dispatcher = api.dispatcher();
  auto page_function = [&dispatcher](const std::string& name) {
    return [&dispatcher, name](const Json& args) { return dispatcher.call(name, args); };
  };
  for (const auto& name : dispatcher.names()) {
    try {
      window.expose(name, page_function(name));
    } catch (...) {
      // The explicit pass below covers what matters.
    }
  }
  int count = 0;
  for (const auto table_name : DESKTOP_API_METHODS) {
    const std::string name(table_name);
    try {
      if (!dispatcher.has(name)) throw std::runtime_error("没有这个方法");
      window.expose(name, page_function(name));
      ++count;
    } catch (const std::exception& e) {
      console << "手动暴露方法 " << name << " 失败: " << e.what() << std::endl;
    }
  }
  console << "手动暴露 " << count << " 个 API 方法到 window._functions" << std::endl;
}

}  // namespace qa
