#pragma once
// A source run of the real program rooted in a temp folder: its own data folder and
// identity, a front end only when the test makes one, nothing shared with other runs.

#include <filesystem>
#include <map>
#include <string>

#include "core/files.h"
#include "support/engine_standins.h"
#include "support/standin_process.h"
#include "support/temp_dir.h"

namespace qa::test {

struct ProgramRoot {
  TempDir dir;
  ProgramRoot() {
    std::filesystem::create_directories(dir.path() / "assets");
    write_file(dir.path() / ".device_id", kDeviceId);
  }
  // A built front end of one page.
  void add_front_end(const std::string& index_html) {
    std::filesystem::create_directories(dir.path() / "webui" / "dist");
    write_file(dir.path() / "webui" / "dist" / "index.html", index_html);
  }
  std::map<std::string, std::string> env(const Standins* standins) const {
    std::map<std::string, std::string> vars = {
        {"WEXMOOR_PROJECT_ROOT", dir.path().string()},
        {"WEXMOOR_WEBVIEW_DEV_SERVER_URL", ""},
        {"WEXMOOR_WINDOW_MODULE", ""},
        {"HOME", dir.path().string()},
        // GTK and WebKit keep some allocations for the life of the process on purpose.
        {"LSAN_OPTIONS", "print_suppressions=0:suppressions=" + std::string(QA_SOURCE_DIR) +
                             "/tests/support/lsan.supp"}};
    if (standins != nullptr) {
      vars["WEXMOOR_CA_BUNDLE"] = standins->ca_file();
      vars["WEXMOOR_CLOUD_API_BASE"] = standins->cloud_base();
      vars["WEXMOOR_ARK_ENDPOINT"] = standins->ark_endpoint();
    }
    return vars;
  }
  // Logged in as the seeded user, with the model's endpoint at ark_url (a test server
  // whose CA, ark_ca_file, is trusted beside the stand-ins').
  std::map<std::string, std::string> logged_in_env_with_model(const Standins& standins,
                                                              const std::string& ark_ca_file,
                                                              const std::string& ark_url) const {
    write_file(dir.path() / "user_config.json", dump_pretty({{"phone", kPhone}}));
    const auto bundle = dir.path() / "both-cas.pem";
    write_file(bundle, read_file(standins.ca_file()).value() + read_file(ark_ca_file).value());
    auto vars = env(&standins);
    vars["WEXMOOR_CA_BUNDLE"] = bundle.string();
    vars["WEXMOOR_ARK_ENDPOINT"] = ark_url;
    return vars;
  }
};

}  // namespace qa::test
