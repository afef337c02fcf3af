#pragma once
// The HTTPS server of the stand-ins and the tests: the program's loopback server over
// TLS, with a handler that answers each request on a worker and may play a slow or
// broken service (a delay, a dripped body, a wrong length, no answer, a cut connection).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/tls_files.h"
#include "core/http_request.h"
#include "core/loopback_http.h"
#include "core/tls_stream.h"

namespace qa::net {

struct Response {
  enum class Action { respond, no_answer, close };
  Action action = Action::respond;
  int status = 200;
  std::string content_type = "application/json; charset=utf-8";
  Headers headers;
  std::string body;
  std::chrono::milliseconds delay{0};  // wait before answering (or closing)
  // When set, the body goes out one byte at a time, this long apart (a slow peer).
  std::chrono::milliseconds drip{0};
  // Announce this Content-Length instead of the body's size (to test short bodies),
  // or send no length at all (close-delimited) with omit_length.
  std::optional<std::uint64_t> content_length;
  bool omit_length = false;

  static Response json(int status, std::string body);
};

using Handler = std::function<Response(const Request&)>;

// The loopback server's limits with what a service needs: kept-alive connections that
// last as long as a client's, and workers for many handlers waiting at once. At
// max_connections, a newcomer takes the place of the connection that has waited longest.
LoopbackLimits https_server_limits();

class HttpsServer {
 public:
  // Listens on 127.0.0.1:port (0 = chosen by the system). Throws on failure.
  HttpsServer(const TlsFiles& tls, Handler handler, std::uint16_t port = 0,
              LoopbackLimits limits = https_server_limits());
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  std::uint16_t port() const;
  // Connections accepted so far (tests see from it whether clients reuse connections).
  std::size_t connection_count() const;
  // Connections open now.
  std::size_t live_connections() const;
  // accept() calls that failed for want of descriptors so far.
  std::size_t accept_failures() const;
  // Stops accepting, closes every connection and waits for the handlers; idempotent.
  void stop();

 private:
  TlsServerContext tls_;
  Handler handler_;
  LoopbackHttpServer server_;
};

}  // namespace qa::net
