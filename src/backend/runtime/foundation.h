#pragma once
// Start-up of the foundation: folders, legacy identity files and the one cloud client.

#include <memory>
#include <string>
#include <vector>

#include "backend/runtime/cloud_api.h"
#include "backend/runtime/identity.h"
#include "backend/runtime/paths.h"

namespace qa {

struct Foundation {
  RunEnvironment env;
  Paths paths;
  std::unique_ptr<CloudAPI> cloud_api;
  // Status lines about state files that were refused (each names its file).
  std::vector<std::string> problems;
};

// Works out the folders, creates the data folder, copies legacy identity files, removes
// the temporary files an interrupted write left beside the state files, looks at the
// state files and creates the cloud client. Throws std::runtime_error when the data folder cannot
// be created or an identity file cannot be read or written.
Foundation start_foundation(const RunEnvironment& env, const MachineFacts& machine,
                            std::string cloud_api_base);
// The same for this process: host environment, host machine, CLOUD_API_BASE.
Foundation start_foundation();

}  // namespace qa
