#pragma once
// The start-at-login description of this run, from the foundation's facts and names.

#include "backend/platform/startup_at_login.h"
#include "backend/runtime/paths.h"

namespace qa {

// executable_as_reported is the path as the system names the running program, before
// links are resolved (the Windows Run value compares against it).
StartupContext make_startup_context(const RunEnvironment& env, const Paths& paths,
                                    const std::filesystem::path& executable_as_reported,
                                    std::string system_name);

// For this process.
StartupContext host_startup_context(const RunEnvironment& env, const Paths& paths);

}  // namespace qa
