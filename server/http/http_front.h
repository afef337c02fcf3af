#pragma once
// The service on HTTP: HTTPS with the configured certificate, or plain HTTP on loopback
// behind a reverse proxy. Bodies and headers are limited, every wait has a time-out,
// and at most `threads` connections are served at once (further ones wait in a short
// queue, then in the system's listen backlog).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "server/admin/console_http.h"
#include "server/http/event_log.h"
#include "server/http/metrics.h"
#include "server/service/cloud_service.h"

namespace qa::server {

struct HttpSettings {
  std::string host = "127.0.0.1";
  int port = 0;  // 0: any free port
  // Both set: HTTPS. Both empty: plain HTTP, refused unless host is a loopback address.
  std::string cert_file, key_file;
  std::size_t max_body = 32 * 1024 * 1024;
  std::size_t threads = 32;
  std::size_t queue = 256;
  int read_timeout_sec = 20;
  int write_timeout_sec = 20;
  // Short: an idle kept-alive connection also holds a thread, and delays a stop.
  int keep_alive_sec = 2;
  std::size_t keep_alive_max = 1000;
  // /metrics answers loopback peers only, unless this is set.
  bool metrics_public = false;
  // The peer's address for rate limits and logs from X-Forwarded-For (behind a proxy).
  bool trust_forwarded_for = false;
  // One log line per call; failures inside are logged regardless.
  bool log_requests = true;
};

bool is_loopback_host(const std::string& host);

class HttpFront {
 public:
  // Answers /api/... through `api`, /healthz through `healthy` (false: 503).
  struct Handlers {
    std::function<CallReply(const CallRequest&)> api;
    std::function<bool()> healthy;
    // /admin and below: the administrator's console; absent: 404.
    std::function<ConsoleReply(const ConsoleRequest&)> console;
  };

  // Binds the port. Throws std::runtime_error when it cannot (or when plain HTTP is
  // asked for on an address that is not loopback).
  HttpFront(const HttpSettings& settings, Metrics& metrics, EventLog& log);
  ~HttpFront();
  HttpFront(const HttpFront&) = delete;
  HttpFront& operator=(const HttpFront&) = delete;

  std::uint16_t port() const { return port_; }
  bool tls() const;
  // "https://127.0.0.1:PORT"
  std::string origin() const;

  // Serves until stop(); returns at once when already stopped.
  void serve(Handlers handlers);
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::uint16_t port_ = 0;
};

}  // namespace qa::server
