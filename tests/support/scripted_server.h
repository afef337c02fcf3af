#pragma once
// A loopback HTTPS server for tests: answers from a script of responses and records
// every request it was sent.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/https_server.h"

namespace qa::test {

using net::Request;
using net::Response;

// Certificates for this test process: one CA in a temp folder, made on first use.
const net::TlsFiles& test_tls_files();

// Scripted answers beside Response::json. Note that curl sends a request again, once,
// when a connection it reused drops without an answer: use a fresh HttpSession (or
// push close_connection() twice) to see the failure.
Response no_answer();
Response close_connection();
Response delayed(Response r, std::chrono::milliseconds delay);

class ScriptedServer {
 public:
  // Answers with default_response whenever the script is empty.
  explicit ScriptedServer(Response default_response = Response::json(200, R"({"success":true})"));
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  std::string base_url() const;                    // "https://127.0.0.1:PORT"
  std::string url(const std::string& path) const;  // base_url() + path
  std::uint16_t port() const;
  const std::string& ca_file() const;
  std::size_t connection_count() const { return server_->connection_count(); }

  // The next request gets r; answers queued for its path come before the others.
  void push(Response r);
  void push(const std::string& path, Response r);
  void set_default(Response r);
  // Answers every request itself while set (the script and default are then unused).
  void set_handler(std::function<Response(const Request&)> handler);

  std::vector<Request> requests() const;
  std::size_t request_count() const;
  // The latest request; fails the test (and returns an empty one) when none came.
  Request last_request() const;
  // The time-out is stretched by the test time factor.
  bool wait_for_requests(std::size_t n, std::chrono::milliseconds timeout) const;
  void clear_requests();
  void stop();

 private:
  Response answer(const Request& req);

  mutable std::mutex mu_;
  mutable std::condition_variable arrived_;
  std::vector<Request> requests_;
  std::deque<Response> script_;
  std::map<std::string, std::deque<Response>> by_path_;
  Response default_;
  std::function<Response(const Request&)> handler_;
  std::unique_ptr<net::HttpsServer> server_;
};

// Sets (or, with nullopt, unsets) an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Trusts the test CA (WEXMOOR_CA_BUNDLE) for the life of the object.
class TrustTestCa {
 public:
  TrustTestCa() : env_("WEXMOOR_CA_BUNDLE", test_tls_files().ca_cert) {}

 private:
  ScopedEnv env_;
};

}  // namespace qa::test
