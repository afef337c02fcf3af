#include "common/https_server.h"

#include "common/http_request_parser.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <list>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace qa::net {
namespace {

constexpr std::size_t kMaxHeaderBytes = 64 * 1024;

const char* reason_phrase(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 206:
      return "Partial Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 413:
      return "Content Too Large";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      return "Status";
  }
}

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

void ignore_sigpipe() {
  static std::once_flag once;
  std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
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
    int fd = -1;  // guarded by Impl::mu; closed by the connection's own thread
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
  int listen_fd = -1;
  int wake[2] = {-1, -1};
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
    if (listen_fd >= 0) ::close(listen_fd);
    for (int fd : wake) {
      if (fd >= 0) ::close(fd);
    }
    if (ctx != nullptr) SSL_CTX_free(ctx);
  }

  // Waits until fd is readable (or, with fd < 0, only for stop); false on stop or
  // time-out. A negative timeout waits without limit.
  bool wait_readable(int fd, int timeout_ms) {
    pollfd fds[2] = {{wake[0], POLLIN, 0}, {fd, POLLIN, 0}};
    nfds_t n = fd >= 0 ? 2 : 1;
    for (;;) {
      if (stopping) return false;
      int rc = ::poll(fds, n, timeout_ms);
      if (rc < 0 && errno == EINTR) continue;
      if (rc <= 0 || (fds[0].revents != 0)) return false;
      return true;
    }
  }

  void sleep_unless_stopped(std::chrono::milliseconds d) {
    auto until = std::chrono::steady_clock::now() + d;
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now());
      if (left.count() <= 0 || stopping) return;
      wait_readable(-1, static_cast<int>(std::min<long long>(left.count(), 1000)));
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
  bool fill(SSL* ssl, int fd, std::string& buf, Clock::time_point deadline,
            bool* timed_out = nullptr) {
    if (SSL_pending(ssl) == 0 && !wait_readable(fd, ms_until(deadline))) {
      if (timed_out != nullptr) *timed_out = !stopping;
      return false;
    }
    set_socket_timeout(fd, SO_RCVTIMEO, std::chrono::milliseconds(std::max(1, ms_until(deadline))));
    char chunk[16 * 1024];
    int n = SSL_read(ssl, chunk, sizeof chunk);
    if (n <= 0) {
      if (timed_out != nullptr) *timed_out = !stopping && Clock::now() >= deadline;
      return false;
    }
    buf.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  static void set_socket_timeout(int fd, int option, std::chrono::milliseconds t) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(t.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((t.count() % 1000) * 1000);
    ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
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
  ReadResult read_chunked(SSL* ssl, int fd, std::string& buf, std::string& body,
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
  ReadResult read_request(SSL* ssl, int fd, std::string& buf, Request& req, bool& keep_alive,
                          std::chrono::milliseconds idle) {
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

  void serve(Conn& conn, int fd) {
    SSL* ssl = SSL_new(ctx);
    bool graceful = false;
    // A client that never finishes its handshake, or stops reading an answer, is
    // dropped after these.
    set_socket_timeout(fd, SO_RCVTIMEO, limits.handshake);
    set_socket_timeout(fd, SO_SNDTIMEO, limits.body);
    if (ssl != nullptr && SSL_set_fd(ssl, fd) == 1 && handshake(ssl, fd)) {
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
    ::close(conn.fd);
    conn.fd = -1;
    conn.done = true;
    --live;
  }

  // The handshake within its limit: the receive time-out bounds each read, and the
  // loop the whole, so a client that sends a byte now and then is dropped too.
  bool handshake(SSL* ssl, int fd) {
    const Clock::time_point deadline = Clock::now() + limits.handshake;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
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
      pollfd fds[2] = {{wake[0], POLLIN, 0},
                       {fd, static_cast<short>(err == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0}};
      int p = ::poll(fds, 2, ms_until(deadline));
      if (p < 0 && errno == EINTR) continue;
      if (p <= 0 || fds[0].revents != 0 || stopping) break;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return ok;
  }

  // Closing with unread request bytes makes the kernel reset the connection, which can
  // destroy the answer before the client reads it (a 413 to a body still on its way), so
  // the rest is read and dropped for a short while first.
  void linger(int fd) {
    ::shutdown(fd, SHUT_WR);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    char sink[16 * 1024];
    while (std::chrono::steady_clock::now() < until && wait_readable(fd, 100)) {
      if (::recv(fd, sink, sizeof sink, 0) <= 0) return;
    }
  }

  // Answers requests until the connection ends; true when it ends in an orderly way.
  bool serve_requests(SSL* ssl, int fd) {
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
        wait_readable(-1, -1);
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
      int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED) continue;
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
      int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      reap_finished();
      std::lock_guard lock(mu);
      if (stopping) {
        ::close(fd);
        break;
      }
      if (live >= limits.max_connections) {
        ::close(fd);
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
  ignore_sigpipe();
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
  if (::pipe2(s.wake, O_CLOEXEC) != 0) throw std::runtime_error("HTTPS server: no pipe");
  s.listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s.listen_fd < 0) throw std::runtime_error("HTTPS server: no socket");
  int one = 1;
  ::setsockopt(s.listen_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(s.listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(s.listen_fd, 128) != 0) {
    throw std::runtime_error("HTTPS server: cannot listen on 127.0.0.1:" + std::to_string(port) +
                             ": " + std::strerror(errno));
  }
  socklen_t len = sizeof addr;
  ::getsockname(s.listen_fd, reinterpret_cast<sockaddr*>(&addr), &len);
  s.port = ntohs(addr.sin_port);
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
  char byte = 1;
  while (::write(s.wake[1], &byte, 1) < 0 && errno == EINTR) {
  }
  if (s.acceptor.joinable()) s.acceptor.join();
  std::list<std::unique_ptr<Impl::Conn>> all;
  {
    std::lock_guard lock(s.mu);
    // Unblocks threads inside a TLS read or write.
    for (auto& c : s.conns) {
      if (c->fd >= 0) ::shutdown(c->fd, SHUT_RDWR);
    }
    all.swap(s.conns);
  }
  for (auto& c : all) c->thread.join();
  ::close(s.listen_fd);
  s.listen_fd = -1;
}

}  // namespace qa::net
