#pragma once
// A small HTTP/1.1 and WebSocket server on 127.0.0.1 for browser mode. One thread reads
// and writes every connection (non-blocking, one poll), so slow or idle peers hold no
// worker; what takes time runs on one of two worker pools: one for local work, one for
// work that may wait on the network, so the second can never starve the first. Every
// phase of reading a request has a deadline, and connections that have not yet shown
// the run's secret are capped: beyond the cap the longest-waiting one is dropped.
// Every socket has TCP_NODELAY: an answer never waits for the peer's delayed ACK.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/http_request.h"

namespace qa {

enum class Lane { local, cloud };

struct HttpAnswer {
  int status = 200;
  std::string content_type;
  net::Headers headers;
  std::string body;
  bool close = false;  // the connection ends after this answer
};

// What the handler makes of a request or of a WebSocket message. For a message only
// the answer's body is used: it goes back as one text message (none when empty).
struct Outcome {
  bool trusted = false;              // it showed the secret: the connection is no stranger any more
  bool upgrade = false;              // a request that becomes a WebSocket
  bool close = false;                // a message after which the WebSocket is closed
  std::optional<HttpAnswer> answer;  // answered at once, on the server's thread
  Lane lane = Lane::local;
  std::function<HttpAnswer()> work;  // otherwise answered by this, on a worker of lane
};

struct LoopbackLimits {
  std::size_t max_body = std::size_t{64} << 20;  // also the largest WebSocket message
  std::size_t max_head = 64 * 1024;
  // From a request's first byte (a new connection's accept) to the end of its head.
  std::chrono::milliseconds head_deadline{10'000};
  // The whole body; also any one wait while an answer is written.
  std::chrono::milliseconds body_deadline{60'000};
  // Between two requests of a kept-alive connection.
  std::chrono::milliseconds keep_alive{5'000};
  // Connections that have not yet shown the secret (a page's files need none). At the
  // cap, a newcomer takes the place of the one that has waited longest.
  std::size_t max_strangers = 32;
  std::size_t max_connections = 512;
  int local_workers = 4;
  int cloud_workers = 32;
  // How long stop waits for answers still being worked on.
  std::chrono::milliseconds drain{10'000};
};

class LoopbackHttpServer {
 public:
  struct Handlers {
    // On the server's thread: keep it short, hand slow work to a lane.
    std::function<Outcome(const net::Request&, bool trusted)> request;
    std::function<Outcome(std::string text, bool trusted)> message;
  };

  LoopbackHttpServer(Handlers handlers, LoopbackLimits limits = {});
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  // 127.0.0.1:port, 0 for any free port; false when the port cannot be had.
  bool bind(std::uint16_t port);
  std::uint16_t port() const;
  void start();
  // Refuses new connections, sends the answers being worked on (up to limits.drain),
  // and returns when the thread and the workers have ended. Idempotent.
  void stop();

  std::size_t connection_count() const;  // open now

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The Sec-WebSocket-Accept value for a client's Sec-WebSocket-Key.
std::string websocket_accept(std::string_view key);

}  // namespace qa
