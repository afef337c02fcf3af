#pragma once
// Starts the stand-in programs as real processes for tests and stops them again.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/json.h"
#include "support/temp_dir.h"

namespace qa::test {

// A waitpid status as a shell gives it: the exit status, or 128 + the signal.
int status_of(int wait_status);

// The built program tools/<name>/<name> of this build tree.
std::filesystem::path standin_program(const std::string& name);

// Starts program with args, its standard output going to out_fd and, unless -1, its
// standard error to err_fd; returns its process id. env: variables set (or, with an
// empty value, removed) on top of this process's. On Linux the program gets SIGTERM
// when the thread that started it ends. Throws std::runtime_error when fork fails.
pid_t start_child(const std::filesystem::path& program, const std::vector<std::string>& args,
                  int out_fd, int err_fd = -1, const std::map<std::string, std::string>& env = {});

// One running program that announced "listening https://127.0.0.1:PORT/...". The
// constructor waits for that line (throws std::runtime_error when the program ends or
// stays silent instead); the destructor stops it with SIGTERM. On Linux the program
// also gets SIGTERM when the thread that started it ends, so a crashed test leaves no
// stand-in behind: start it from the test's own thread.
class StandinProcess {
 public:
  StandinProcess(const std::filesystem::path& program, const std::vector<std::string>& args);
  ~StandinProcess();
  StandinProcess(const StandinProcess&) = delete;
  StandinProcess& operator=(const StandinProcess&) = delete;

  const std::string& url() const { return url_; }  // as announced
  std::uint16_t port() const { return port_; }
  pid_t pid() const { return pid_; }

  // Sends SIGTERM and waits; returns the exit status, or 128 + signal when the program
  // was killed (SIGKILL after a grace time). Later calls return the same value.
  int stop();

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  std::string url_;
  std::uint16_t port_ = 0;
  int exit_status_ = -1;
};

struct StandinOptions {
  Json seed = Json::object();  // cloud seed; see tools/cloud_standin/seed.example.json
  std::string ark_api_key = "test-ark-key";
  std::string ark_fault;  // run-wide fault of the Ark stand-in, "" for none
};

// Both stand-ins in one temp folder, sharing one CA. Stopping them is part of the
// test: a stand-in that does not exit cleanly (a crash, a sanitizer report) fails it.
class Standins {
 public:
  explicit Standins(const StandinOptions& options = {});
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
