#pragma once
// A small HTTP/1.1 and WebSocket server on 127.0.0.1, for browser mode and, over TLS,
// for the stand-ins of the outside services and the tests' servers. One thread reads
// and writes every connection (non-blocking, one poll), so slow or idle peers hold no
// worker; what takes time runs on one of two worker pools: one for local work, one for
// work that may wait on the network, so the second can never starve the first. Every
// phase of reading a request has a deadline, and connections that have not yet shown
// the run's secret are capped: beyond the cap the longest-waiting one is dropped.
// Every socket has TCP_NODELAY: an answer never waits for the peer's delayed ACK.
// An answer can also play a slow or broken peer (a delay, a dripped body, a wrong
// length, no answer at all): the stand-ins' faults, timed by the same loop.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/http_request.h"
#include "core/tls_stream.h"

namespace qa {

enum class Lane { local, cloud };

struct HttpAnswer {
  int status = 200;
  std::string content_type;
  net::Headers headers;
  std::string body;
  bool close = false;                  // the connection ends after this answer
  std::chrono::milliseconds delay{0};  // held this long before it goes out
  bool drop = false;                   // then the connection closes without it
  // The body goes out one byte at a time, this long apart.
  std::chrono::milliseconds drip{0};
  // Announced instead of the body's size (a short body), or no length at all (the
  // body ends with the connection); either closes the connection after the answer.
  std::optional<std::uint64_t> announced_length;
  bool unframed = false;
};

inline constexpr std::chrono::milliseconds kHoldForever = std::chrono::hours(24 * 365);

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
  // Connections that have not yet shown the secret (a page's files need none). Over the
  // cap, those that have waited longest are closed, but none younger than the grace: a
  // burst of new connections gets its chance to speak before any of it is judged slow.
  std::size_t max_strangers = 32;
  std::chrono::milliseconds stranger_grace{2'000};
  std::size_t max_connections = 512;
  int local_workers = 4;
  int cloud_workers = 32;
  // How long stop waits for answers still being worked on.
  std::chrono::milliseconds drain{10'000};
  // accept() failing for want of descriptors is tried again after a pause that doubles
  // from the first value to the second, instead of at once and for ever.
  std::chrono::milliseconds accept_backoff_min{10};
  std::chrono::milliseconds accept_backoff_max{1000};
};

class LoopbackHttpServer {
 public:
  struct Handlers {
    // On the server's thread: keep it short, hand slow work to a lane.
    std::function<Outcome(const net::Request&, bool trusted)> request;
    std::function<Outcome(std::string text, bool trusted)> message;
    // The answer to a request refused before it reached `request` (400, 408, 413, 431,
    // 503); a short plain text when unset.
    std::function<HttpAnswer(int status)> refusal;
  };

  // With tls, every connection speaks TLS with its certificate (which must outlive the
  // server).
  LoopbackHttpServer(Handlers handlers, LoopbackLimits limits = {},
                     const net::TlsServerContext* tls = nullptr);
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
  std::size_t accepted_count() const;    // accepted so far
  std::size_t accept_failures() const;   // accept() calls that failed for want of descriptors

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The Sec-WebSocket-Accept value for a client's Sec-WebSocket-Key.
std::string websocket_accept(std::string_view key);

}  // namespace qa
