#include "common/https_server.h"

#include "core/http_request.h"
#include "core/socket.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <list>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace qa::net {
namespace {

constexpr std::size_t kMaxHeaderBytes = 64 * 1024;

std::string json_quote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out + "\"";
}

Response failure(int status, std::string_view message) {
  return Response::json(status, "{\"success\":false,\"message\":" + json_quote(message) + "}");
}

}  // namespace

Response Response::json(int status, std::string body) {
  Response r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

struct HttpsServer::Impl {
  struct Conn {
    SocketHandle fd = kNoSocket;  // guarded by Impl::mu; closed by the connection's own thread
    std::thread thread;
    std::atomic<bool> done{false};
  };

  // What reading one request can end in.
  enum class ReadResult { ok, closed, bad, too_large, header_too_large, timed_out };

  using Clock = std::chrono::steady_clock;

  SSL_CTX* ctx = nullptr;
  Handler handler;
  ServerLimits limits;
  std::size_t max_body = 0;
  SocketHandle listen_fd = kNoSocket;
  std::unique_ptr<WakeUp> wake;
  std::uint16_t port = 0;
  std::atomic<bool> stopping{false};
  std::atomic<std::size_t> accepted{0};
  std::atomic<std::size_t> live{0};
  std::atomic<std::size_t> accept_failures{0};
  std::thread acceptor;
  std::mutex mu;
  std::list<std::unique_ptr<Conn>> conns;
  std::mutex stop_mu;
  bool stopped = false;

  ~Impl() {
    close_socket(listen_fd);
    if (ctx != nullptr) SSL_CTX_free(ctx);
  }

  // Waits until fd is readable (or, with no socket, only for stop); false on stop or
  // time-out. A negative timeout waits without limit.
  bool wait_readable(SocketHandle fd, int timeout_ms) {
    if (stopping) return false;
    PollEntry entries[2] = {{wake->handle()}, {fd}};
    const int rc = poll_sockets(entries, fd != kNoSocket ? 2 : 1, timeout_ms);
    return rc > 0 && !entries[0].ready;
  }

  void sleep_unless_stopped(std::chrono::milliseconds d) {
    auto until = std::chrono::steady_clock::now() + d;
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now());
      if (left.count() <= 0 || stopping) return;
      wait_readable(kNoSocket, static_cast<int>(std::min<long long>(left.count(), 1000)));
    }
  }

  // Rounded up, so that a wait of this long reaches the deadline.
  static int ms_until(Clock::time_point deadline) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, 1 << 30));
  }

  // Appends what arrives next; false when the peer is gone, the server stops or the
  // deadline passes (*timed_out then says so). The socket's receive time-out bounds a
  // read that has only part of a TLS record.
  bool fill(SSL* ssl, SocketHandle fd, std::string& buf, Clock::time_point deadline,
            bool* timed_out = nullptr) {
    if (SSL_pending(ssl) == 0 && !wait_readable(fd, ms_until(deadline))) {
      if (timed_out != nullptr) *timed_out = !stopping;
      return false;
    }
    set_timeout(fd, Direction::read, std::chrono::milliseconds(std::max(1, ms_until(deadline))));
    char chunk[16 * 1024];
    int n = SSL_read(ssl, chunk, sizeof chunk);
    if (n <= 0) {
      if (timed_out != nullptr) *timed_out = !stopping && Clock::now() >= deadline;
      return false;
    }
    buf.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  static bool send_all(SSL* ssl, std::string_view data) {
    while (!data.empty()) {
      int chunk = static_cast<int>(std::min<std::size_t>(data.size(), 1 << 20));
      int n = SSL_write(ssl, data.data(), chunk);
      if (n <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // Reads a chunked body from buf (refilled as needed) into body.
  ReadResult read_chunked(SSL* ssl, SocketHandle fd, std::string& buf, std::string& body,
                          Clock::time_point deadline) {
    bool timed_out = false;
    for (;;) {
      switch (parse_chunked_body(buf, body, max_body)) {
        case ParseStatus::ok:
          return ReadResult::ok;
        case ParseStatus::too_large:
          return ReadResult::too_large;
        case ParseStatus::need_more:
          if (!fill(ssl, fd, buf, deadline, &timed_out))
            return timed_out ? ReadResult::timed_out : ReadResult::closed;
          break;
        default:
          return ReadResult::bad;
      }
    }
  }

  // Parses one request from buf, reading more as needed. keep_alive says whether the
  // connection may carry another request afterwards.
  // The wait for the first byte is bounded by idle; from there on, the header by the
  // header limit and the body by the body limit.
  ReadResult read_request(SSL* ssl, SocketHandle fd, std::string& buf, Request& req,
                          bool& keep_alive, std::chrono::milliseconds idle) {
    if (buf.empty() && !fill(ssl, fd, buf, Clock::now() + idle)) return ReadResult::closed;
    const Clock::time_point header_deadline = Clock::now() + limits.headers;
    bool timed_out = false;
    std::size_t end;
    while ((end = buf.find("\r\n\r\n")) == std::string::npos) {
      if (buf.size() > kMaxHeaderBytes) return ReadResult::header_too_large;
      if (!fill(ssl, fd, buf, header_deadline, &timed_out))
        return timed_out ? ReadResult::timed_out : ReadResult::bad;
    }
    if (end > kMaxHeaderBytes) return ReadResult::header_too_large;
    RequestHead head;
    const ParseStatus parsed =
        parse_request_head(std::string_view(buf).substr(0, end), max_body, head);
    buf.erase(0, end + 4);
    req = std::move(head.request);
    keep_alive = head.keep_alive;
    if (parsed == ParseStatus::too_large) return ReadResult::too_large;
    if (parsed != ParseStatus::ok) return ReadResult::bad;
    if (head.expect_continue && !send_all(ssl, "HTTP/1.1 100 Continue\r\n\r\n"))
      return ReadResult::closed;
    const Clock::time_point body_deadline = Clock::now() + limits.body;
    if (head.chunked) return read_chunked(ssl, fd, buf, req.body, body_deadline);
    const std::uint64_t want = head.length;
    while (buf.size() < want) {
      if (!fill(ssl, fd, buf, body_deadline, &timed_out))
        return timed_out ? ReadResult::timed_out : ReadResult::closed;
    }
    req.body = buf.substr(0, want);
    buf.erase(0, want);
    return ReadResult::ok;
  }

  // Sends the response; false when the connection must close afterwards.
  bool answer(SSL* ssl, const Request& req, const Response& r, bool keep_alive) {
    bool head_only = req.method == "HEAD";
    bool framed = !r.omit_length && (!r.content_length || *r.content_length == r.body.size());
    keep_alive = keep_alive && framed;
    std::string out =
        "HTTP/1.1 " + std::to_string(r.status) + " " + reason_phrase(r.status) + "\r\n";
    if (!r.content_type.empty()) out += "Content-Type: " + r.content_type + "\r\n";
    for (const auto& [name, value] : r.headers) out += name + ": " + value + "\r\n";
    if (!r.omit_length) {
      out += "Content-Length: " + std::to_string(r.content_length.value_or(r.body.size())) + "\r\n";
    }
    out += keep_alive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    out += "\r\n";
    if (head_only) return send_all(ssl, out) && keep_alive;
    if (r.drip.count() <= 0) return send_all(ssl, out + r.body) && keep_alive;
    if (!send_all(ssl, out)) return false;
    for (char c : r.body) {
      sleep_unless_stopped(r.drip);
      if (stopping || !send_all(ssl, std::string_view(&c, 1))) return false;
    }
    return keep_alive;
  }

  void serve(Conn& conn, SocketHandle fd) {
    SSL* ssl = SSL_new(ctx);
    bool graceful = false;
    // A client that never finishes its handshake, or stops reading an answer, is
    // dropped after these.
    set_timeout(fd, Direction::read, limits.handshake);
    set_timeout(fd, Direction::write, limits.body);
    if (ssl != nullptr && SSL_set_fd(ssl, static_cast<int>(fd)) == 1 && handshake(ssl, fd)) {
      graceful = serve_requests(ssl, fd);
    }
    if (ssl != nullptr) {
      if (graceful && !stopping) {
        SSL_shutdown(ssl);
        linger(fd);
      }
      SSL_free(ssl);
    }
    ERR_clear_error();
    std::lock_guard lock(mu);
    close_socket(conn.fd);
    conn.fd = kNoSocket;
    conn.done = true;
    --live;
  }

  // The handshake within its limit: the receive time-out bounds each read, and the
  // loop the whole, so a client that sends a byte now and then is dropped too.
  bool handshake(SSL* ssl, SocketHandle fd) {
    const Clock::time_point deadline = Clock::now() + limits.handshake;
    set_blocking(fd, false);
    bool ok = false;
    for (;;) {
      int rc = SSL_accept(ssl);
      if (rc == 1) {
        ok = true;
        break;
      }
      int err = SSL_get_error(ssl, rc);
      if (err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE) break;
      if (Clock::now() >= deadline) break;
      PollEntry entries[2] = {{wake->handle()}, {fd, err == SSL_ERROR_WANT_WRITE}};
      if (poll_sockets(entries, 2, ms_until(deadline)) <= 0 || entries[0].ready || stopping) break;
    }
    set_blocking(fd, true);
    return ok;
  }

  // Closing with unread request bytes makes the kernel reset the connection, which can
  // destroy the answer before the client reads it (a 413 to a body still on its way), so
  // the rest is read and dropped for a short while first.
  void linger(SocketHandle fd) {
    shutdown_socket(fd, Direction::write);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    char sink[16 * 1024];
    while (std::chrono::steady_clock::now() < until && wait_readable(fd, 100)) {
      if (receive_some(fd, sink, sizeof sink) <= 0) return;
    }
  }

  // Answers requests until the connection ends; true when it ends in an orderly way.
  bool serve_requests(SSL* ssl, SocketHandle fd) {
    std::string buf;
    std::chrono::milliseconds idle = limits.headers;  // the first request comes at once
    for (;;) {
      Request req;
      bool keep_alive = false;
      const ReadResult got = read_request(ssl, fd, buf, req, keep_alive, idle);
      idle = limits.keep_alive;
      switch (got) {
        case ReadResult::closed:
          return false;
        case ReadResult::timed_out:
          answer(ssl, req, failure(408, "request timed out"), false);
          return true;
        case ReadResult::bad:
          answer(ssl, req, failure(400, "bad request"), false);
          return true;
        case ReadResult::header_too_large:
          answer(ssl, req, failure(431, "request header too large"), false);
          return true;
        case ReadResult::too_large:
          answer(ssl, req, failure(413, "request body too large"), false);
          return true;
        case ReadResult::ok:
          break;
      }
      Response r;
      try {
        r = handler(req);
      } catch (const std::exception& e) {
        r = failure(500, e.what());
      } catch (...) {
        r = failure(500, "handler failed");
      }
      if (r.action == Response::Action::no_answer) {
        wait_readable(kNoSocket, -1);
        return false;
      }
      if (r.delay.count() > 0) sleep_unless_stopped(r.delay);
      if (stopping) return false;
      if (r.action == Response::Action::close) return false;
      if (!answer(ssl, req, r, keep_alive)) return true;
    }
  }

  void reap_finished() {
    std::list<std::unique_ptr<Conn>> finished;
    {
      std::lock_guard lock(mu);
      for (auto it = conns.begin(); it != conns.end();) {
        if ((*it)->done) {
          finished.push_back(std::move(*it));
          it = conns.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (auto& c : finished) c->thread.join();
  }

  void accept_loop() {
    std::chrono::milliseconds backoff{0};
    while (wait_readable(listen_fd, -1)) {
      AcceptError error = AcceptError::none;
      SocketHandle fd = accept_connection(listen_fd, error);
      if (fd == kNoSocket) {
        if (error == AcceptError::retry) continue;
        // Out of descriptors (or memory): the waiting connection stays readable, so
        // retrying at once would spin; finished connections may free some meanwhile.
        ++accept_failures;
        backoff = std::clamp(backoff * 2, limits.accept_backoff_min, limits.accept_backoff_max);
        reap_finished();
        sleep_unless_stopped(backoff);
        continue;
      }
      backoff = std::chrono::milliseconds(0);
      ++accepted;
      set_no_delay(fd);
      reap_finished();
      std::lock_guard lock(mu);
      if (stopping) {
        close_socket(fd);
        break;
      }
      if (live >= limits.max_connections) {
        close_socket(fd);
        continue;
      }
      ++live;
      auto conn = std::make_unique<Conn>();
      conn->fd = fd;
      Conn* raw = conn.get();
      conn->thread = std::thread([this, raw, fd] { serve(*raw, fd); });
      conns.push_back(std::move(conn));
    }
  }
};

HttpsServer::HttpsServer(const TlsFiles& tls, Handler handler, std::uint16_t port,
                         ServerLimits limits)
    : impl_(std::make_unique<Impl>()) {
  init_sockets();
  Impl& s = *impl_;
  s.handler = std::move(handler);
  s.limits = limits;
  s.max_body = limits.max_body;
  s.ctx = SSL_CTX_new(TLS_server_method());
  if (s.ctx == nullptr) throw std::runtime_error("HTTPS server: no TLS context");
  SSL_CTX_set_min_proto_version(s.ctx, TLS1_2_VERSION);
  if (SSL_CTX_use_certificate_chain_file(s.ctx, tls.server_cert.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(s.ctx, tls.server_key.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(s.ctx) != 1) {
    ERR_clear_error();
    throw std::runtime_error("HTTPS server: cannot load " + tls.server_cert + " and " +
                             tls.server_key);
  }
  try {
    s.wake = std::make_unique<WakeUp>();
    s.listen_fd = listen_loopback(port, 128, s.port);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("HTTPS server: ") + e.what());
  }
  s.acceptor = std::thread([&s] { s.accept_loop(); });
}

HttpsServer::~HttpsServer() { stop(); }

std::uint16_t HttpsServer::port() const { return impl_->port; }

std::size_t HttpsServer::connection_count() const { return impl_->accepted; }

std::size_t HttpsServer::live_connections() const { return impl_->live; }

std::size_t HttpsServer::accept_failures() const { return impl_->accept_failures; }

void HttpsServer::stop() {
  Impl& s = *impl_;
  std::lock_guard stop_lock(s.stop_mu);
  if (s.stopped) return;
  s.stopped = true;
  s.stopping = true;
  s.wake->wake();
  if (s.acceptor.joinable()) s.acceptor.join();
  std::list<std::unique_ptr<Impl::Conn>> all;
  {
    std::lock_guard lock(s.mu);
    // Unblocks threads inside a TLS read or write.
    for (auto& c : s.conns) {
      if (c->fd != kNoSocket) shutdown_socket(c->fd, Direction::both);
    }
    all.swap(s.conns);
  }
  for (auto& c : all) c->thread.join();
  close_socket(s.listen_fd);
  s.listen_fd = kNoSocket;
}

}  // namespace qa::net
