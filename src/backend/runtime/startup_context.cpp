#include "backend/runtime/startup_context.h"

#include "backend/runtime/constants.h"
#include "backend/runtime/host_facts.h"
#include "core/environment.h"
#include "core/path_text.h"

namespace qa {

StartupContext make_startup_context(const RunEnvironment& env, const Paths& paths,
                                    const std::filesystem::path& executable_as_reported,
                                    std::string system_name) {
  StartupContext c;
  c.platform = env.platform;
  c.system_name = std::move(system_name);
  c.executable = executable_as_reported.empty() ? env.executable : executable_as_reported;
  c.executable_resolved = env.executable;
  c.program_dir = paths.BASE_DIR;
  c.home = env.home;
  c.run_key = WIN_RUN_KEY;
  c.run_value_name = WIN_RUN_VALUE_NAME;
  c.launch_agent_label = MAC_LAUNCH_AGENT_LABEL;
  c.launch_agent_filename = MAC_LAUNCH_AGENT_FILENAME;
  c.packaged = env.packaged;
  return c;
}

StartupContext host_startup_context(const RunEnvironment& env, const Paths& paths) {
  StartupContext c = make_startup_context(env, paths, raw_executable_path(), host_system_name());
  if (auto config = environment_text("XDG_CONFIG_HOME")) c.xdg_config_home = utf8_path(*config);
  return c;
}

}  // namespace qa
