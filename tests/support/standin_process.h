#pragma once
// Starts the stand-in programs as real processes for tests and stops them again.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/json.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace qa::test {

// The built program tools/<name> of this build tree.
std::filesystem::path standin_program(const std::string& name);
// The cloud service of this build tree.
std::filesystem::path server_program();

// One running program that announced "listening https://127.0.0.1:PORT/..." (or
// http). The constructor waits for that line (throws std::runtime_error when the
// program ends or stays silent instead); the destructor stops it (SIGTERM, on Windows its stop
// event). On Linux the program also gets SIGTERM when the thread that started it ends, so a crashed
// test leaves no stand-in behind: start it from the test's own thread.
class StandinProcess {
 public:
  StandinProcess(const std::filesystem::path& program, const std::vector<std::string>& args);
  ~StandinProcess();
  StandinProcess(const StandinProcess&) = delete;
  StandinProcess& operator=(const StandinProcess&) = delete;

  const std::string& url() const { return url_; }  // as announced
  std::uint16_t port() const { return port_; }
  ProcessId pid() const { return child_.id; }

  // Asks it to stop and waits; returns the exit status, or 128 + signal when the
  // program was killed (after a grace time). Later calls return the same value.
  int stop();

 private:
  Child child_;
  bool running_ = false;
  PipeEnd out_ = kNoPipe;
  std::string url_;
  std::uint16_t port_ = 0;
  int exit_status_ = -1;
};

struct StandinOptions {
  Json seed = Json::object();  // cloud seed; see server/examples/seed.example.json
  std::string ark_api_key = "test-ark-key";
  std::string ark_fault;  // run-wide fault of the Ark stand-in, "" for none
};

// The cloud service and the Ark stand-in in one temp folder, sharing one CA. Stopping them is part
// of the test: a stand-in that does not exit cleanly (a crash, a sanitizer report) fails it.
class Standins {
 public:
  // database: the service's database options (--db FILE or --database-url URL); empty:
  // the SQLite file db_file().
  explicit Standins(const StandinOptions& options = {},
                    const std::vector<std::string>& database = {});
  ~Standins();
  Standins(const Standins&) = delete;
  Standins& operator=(const Standins&) = delete;

  const std::string& cloud_base() const { return cloud_->url(); }  // https://.../api
  const std::string& ark_endpoint() const { return ark_->url(); }  // .../api/v3/responses
  const std::string& ark_api_key() const { return ark_api_key_; }
  std::string ca_file() const { return (dir_.path() / "certs" / "ca.pem").string(); }
  std::filesystem::path db_file() const { return dir_.path() / "cloud.db"; }
  StandinProcess& cloud() { return *cloud_; }
  StandinProcess& ark() { return *ark_; }

  // WEXMOOR_CA_BUNDLE, WEXMOOR_CLOUD_API_BASE and WEXMOOR_ARK_ENDPOINT for this process.
  void export_environment() const;

 private:
  TempDir dir_;
  std::string ark_api_key_;
  std::unique_ptr<StandinProcess> cloud_;
  std::unique_ptr<StandinProcess> ark_;
};

}  // namespace qa::test
