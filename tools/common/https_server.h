#pragma once
// A small HTTPS/1.1 server on loopback for the stand-ins and the tests: one thread
// accepts, one thread serves each connection (keep-alive), a handler answers.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qa::net {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method;
  std::string path;       // without the query
  std::string raw_query;  // as sent, without "?"
  Headers headers;        // names as sent
  std::string body;
  // First header of that name (case-insensitive), or "".
  std::string header(std::string_view name) const;
  // Decoded query parameters in order.
  std::vector<std::pair<std::string, std::string>> query() const;
};

struct Response {
  enum class Action { respond, no_answer, close };
  Action action = Action::respond;
  int status = 200;
  std::string content_type = "application/json; charset=utf-8";
  Headers headers;
  std::string body;
  std::chrono::milliseconds delay{0};  // wait before answering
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

class HttpsServer {
 public:
  // Listens on 127.0.0.1:port (0 = chosen by the system). Throws on failure.
  HttpsServer(const TlsFiles& tls, Handler handler, std::uint16_t port = 0,
              std::size_t max_body = 64 * 1024 * 1024);
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  std::uint16_t port() const;
  // Connections accepted so far (tests see from it whether clients reuse connections).
  std::size_t connection_count() const;
  // Stops accepting, closes every connection and joins the threads; idempotent.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qa::net
