#pragma once
// A small HTTPS/1.1 server on loopback for the stand-ins and the tests: one thread
// accepts, one thread serves each connection (keep-alive), a handler answers. Every
// phase of a connection has a time limit and the connections are capped, so slow or
// half-open clients cannot hold the server.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/http_request.h"

namespace qa::net {

struct Response {
  enum class Action { respond, no_answer, close };
  Action action = Action::respond;
  int status = 200;
  std::string content_type = "application/json; charset=utf-8";
  Headers headers;
  std::string body;
  std::chrono::milliseconds delay{0};  // wait before answering
  // When set, the body goes out one byte at a time, this long apart (a slow peer).
  std::chrono::milliseconds drip{0};
  // Announce this Content-Length instead of the body's size (to test short bodies),
  // or send no length at all (close-delimited) when set to nullopt with omit_length.
  std::optional<std::uint64_t> content_length;
  bool omit_length = false;

  static Response json(int status, std::string body);
};

using Handler = std::function<Response(const Request&)>;

// Certificates for a loopback server: a CA (ca.pem, ca-key.pem, made once and reused)
// and a server certificate for 127.0.0.1 and localhost signed by it (server.pem,
// server-key.pem). Returns the paths.
struct TlsFiles {
  std::string ca_cert;
  std::string server_cert;
  std::string server_key;
};
TlsFiles ensure_tls_files(const std::string& dir);

struct ServerLimits {
  std::size_t max_body = 64 * 1024 * 1024;
  std::chrono::milliseconds handshake{10'000};
  // From the first byte of a request to the end of its header.
  std::chrono::milliseconds headers{10'000};
  // The whole body; and any one wait while an answer is being sent.
  std::chrono::milliseconds body{60'000};
  // Between the requests of a kept-alive connection.
  std::chrono::milliseconds keep_alive{30'000};
  // Connections beyond this are closed as soon as they are accepted.
  std::size_t max_connections = 256;
  // accept() failing (no descriptors left) is retried after a pause that doubles from
  // the first value to the second, instead of at once and for ever.
  std::chrono::milliseconds accept_backoff_min{10};
  std::chrono::milliseconds accept_backoff_max{1000};
};

class HttpsServer {
 public:
  // Listens on 127.0.0.1:port (0 = chosen by the system). Throws on failure.
  HttpsServer(const TlsFiles& tls, Handler handler, std::uint16_t port = 0,
              ServerLimits limits = {});
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  std::uint16_t port() const;
  // Connections accepted so far (tests see from it whether clients reuse connections).
  std::size_t connection_count() const;
  // Connections being served now.
  std::size_t live_connections() const;
  // accept() calls that failed so far.
  std::size_t accept_failures() const;
  // Stops accepting, closes every connection and joins the threads; idempotent.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qa::net
