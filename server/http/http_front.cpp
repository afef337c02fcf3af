#include "server/http/http_front.h"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>

#include "core/owned_threads.h"
#include "core/text.h"

namespace qa::server {
namespace {

// httplib's own pool queues without bound; this one makes the accepting thread wait
// when the queue is full, so the backlog, not memory, holds the excess.
class BoundedQueue : public httplib::TaskQueue {
 public:
  BoundedQueue(std::size_t threads, std::size_t max_waiting) : max_waiting_(max_waiting) {
    for (std::size_t i = 0; i < threads; ++i)
      threads_.start("http-" + std::to_string(i), [this] { work(); });
  }
  ~BoundedQueue() override { shutdown(); }

  void enqueue(std::function<void()> fn) override {
    std::unique_lock lock(mu_);
    room_.wait(lock, [&] { return jobs_.size() < max_waiting_ || stopping_; });
    if (stopping_) {
      lock.unlock();
      fn();  // closes the connection; dropping it would leak the socket
      return;
    }
    jobs_.push_back(std::move(fn));
    ready_.notify_one();
  }

  void shutdown() override {
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
    }
    ready_.notify_all();
    room_.notify_all();
    threads_.join_all();
  }

 private:
  void work() {
    for (;;) {
      std::function<void()> fn;
      {
        std::unique_lock lock(mu_);
        ready_.wait(lock, [&] { return !jobs_.empty() || stopping_; });
        if (jobs_.empty()) return;
        fn = std::move(jobs_.front());
        jobs_.pop_front();
      }
      room_.notify_one();
      fn();
    }
  }

  std::size_t max_waiting_;
  std::mutex mu_;  // guards jobs_ and stopping_
  std::condition_variable ready_, room_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  OwnedThreads threads_;
};

void send_envelope(httplib::Response& res, const CallReply& reply) {
  res.status = reply.status;
  res.set_content(reply.body, reply.content_type.c_str());
}

std::string peer_of(const httplib::Request& req, bool trust_forwarded_for) {
  if (trust_forwarded_for) {
    std::string forwarded = req.get_header_value("X-Forwarded-For");
    if (!forwarded.empty()) {
      // The proxy appends the address it saw last.
      auto comma = forwarded.rfind(',');
      std::string last = comma == std::string::npos ? forwarded : forwarded.substr(comma + 1);
      auto first = last.find_first_not_of(' ');
      if (first != std::string::npos) return last.substr(first);
    }
  }
  return req.remote_addr;
}

ConsoleRequest console_request(const httplib::Request& req, std::string peer, bool tls) {
  ConsoleRequest r{req.method, req.path.substr(6), {}, {}, req.body, {}, std::move(peer), tls};
  for (const auto& [key, value] : req.params) r.query.emplace_back(key, value);
  for (const auto& [name, value] : req.headers) r.headers[ascii_lower(name)] = value;
  for (const auto& [name, file] : req.files)
    r.parts.push_back({name, file.filename, file.content_type, file.content});
  return r;
}

}  // namespace

bool is_loopback_host(const std::string& host) {
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

struct HttpFront::Impl {
  Impl(const HttpSettings& s, Metrics& m, EventLog& l) : settings(s), metrics(m), log(l) {}
  HttpSettings settings;
  Metrics& metrics;
  EventLog& log;
  std::unique_ptr<httplib::Server> server;
  std::mutex mu_;  // guards stopped
  bool stopped = false;
};

HttpFront::HttpFront(const HttpSettings& s, Metrics& metrics, EventLog& log)
    : impl_(std::make_unique<Impl>(s, metrics, log)) {
  bool tls = !s.cert_file.empty() || !s.key_file.empty();
  if (tls && (s.cert_file.empty() || s.key_file.empty()))
    throw std::runtime_error("HTTPS needs both a certificate file and a key file");
  if (!tls && !is_loopback_host(s.host))
    throw std::runtime_error("plain HTTP listens on a loopback address only (got " + s.host +
                             "); configure a certificate to listen on " + s.host);
  if (tls) {
    impl_->server = std::make_unique<httplib::SSLServer>(s.cert_file.c_str(), s.key_file.c_str());
  } else {
    impl_->server = std::make_unique<httplib::Server>();
  }
  auto& server = *impl_->server;
  if (!server.is_valid())
    throw std::runtime_error("cannot use the certificate " + s.cert_file + " with key " +
                             s.key_file);
  std::size_t threads = s.threads ? s.threads : 1;
  std::size_t queue = s.queue ? s.queue : 1;
  server.new_task_queue = [threads, queue] { return new BoundedQueue(threads, queue); };
  // Headers and body go out in separate writes: with Nagle's algorithm the second
  // waits for the peer's delayed acknowledgement, some 40 ms a call.
  server.set_tcp_nodelay(true);
  server.set_payload_max_length(s.max_body);
  server.set_read_timeout(s.read_timeout_sec, 0);
  server.set_write_timeout(s.write_timeout_sec, 0);
  server.set_keep_alive_timeout(s.keep_alive_sec);
  server.set_keep_alive_max_count(s.keep_alive_max);
  int port = s.port == 0 ? server.bind_to_any_port(s.host)
                         : (server.bind_to_port(s.host, s.port) ? s.port : -1);
  if (port <= 0)
    throw std::runtime_error("cannot listen on " + s.host + ":" + std::to_string(s.port));
  port_ = static_cast<std::uint16_t>(port);
}

HttpFront::~HttpFront() { stop(); }

bool HttpFront::tls() const { return !impl_->settings.cert_file.empty(); }

std::string HttpFront::origin() const {
  std::string host = impl_->settings.host;
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  return std::string(tls() ? "https" : "http") + "://" + host + ":" + std::to_string(port_);
}

void HttpFront::serve(Handlers handlers) {
  {
    std::lock_guard lock(impl_->mu_);
    if (impl_->stopped) return;
  }
  auto& server = *impl_->server;
  Impl& impl = *impl_;
  auto dispatch = [&impl, handlers](const httplib::Request& req, httplib::Response& res) {
    auto started = std::chrono::steady_clock::now();
    impl.metrics.begin();
    std::string peer = peer_of(req, impl.settings.trust_forwarded_for);
    CallReply reply;
    if (req.path == "/healthz") {
      bool up = handlers.healthy();
      reply = up ? CallReply{200, "application/json; charset=utf-8",
                             R"({"success": true, "status": "ok"})", "/healthz", ""}
                 : failure_reply(503, "数据库不可用");
      reply.route = "/healthz";
    } else if (req.path == "/metrics") {
      if (impl.settings.metrics_public || is_loopback_host(req.remote_addr)) {
        reply = {200, "text/plain; version=0.0.4", impl.metrics.render(), "/metrics", ""};
      } else {
        reply = failure_reply(403, "仅限本机访问");
      }
    } else if (handlers.console && (req.path == "/admin" || req.path.rfind("/admin/", 0) == 0)) {
      // Behind a proxy that ends TLS, the browser's scheme is the proxy's.
      bool https = !impl.settings.cert_file.empty() ||
                   (impl.settings.trust_forwarded_for &&
                    req.get_header_value("X-Forwarded-Proto") == "https");
      ConsoleReply console = handlers.console(console_request(req, peer, https));
      for (const auto& [name, value] : console.headers) res.set_header(name, value);
      reply = std::move(console.reply);
    } else if (req.path.rfind("/api/", 0) == 0) {
      CallRequest call{req.method, req.path.substr(4), {}, req.body, peer};
      for (const auto& [key, value] : req.params) call.query.emplace_back(key, value);
      reply = handlers.api(call);
    } else {
      reply = failure_reply(404, "未知接口: " + req.path);
    }
    send_envelope(res, reply);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    impl.metrics.observe(reply.route, reply.status, seconds);
    impl.metrics.end();
    Json fields = {{"method", req.method},
                   {"route", reply.route.empty() ? "other" : reply.route},
                   {"status", reply.status},
                   {"ms", static_cast<long long>(seconds * 1000)},
                   {"peer", peer}};
    if (!reply.error.empty()) fields["error"] = reply.error;
    if (reply.status >= 500) {
      impl.log.write("error", "request", fields);
    } else if (impl.settings.log_requests) {
      impl.log.write("info", "request", fields);
    }
  };
  const httplib::Server::Handler handler = dispatch;
  server.Get(".*", handler).Post(".*", handler).Put(".*", handler);
  server.Patch(".*", handler).Delete(".*", handler).Options(".*", handler);
  // What the library refuses itself (a body over the limit, a malformed request line)
  // still gets the envelope.
  server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    std::string message = res.status == 413   ? "请求体过大"
                          : res.status == 414 ? "请求地址过长"
                                              : "请求无效";
    res.set_content(dump_compact({{"success", false}, {"message", message}}),
                    "application/json; charset=utf-8");
  });
  server.set_exception_handler(
      [&impl](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
        std::string what = "unknown";
        try {
          std::rethrow_exception(ep);
        } catch (const std::exception& e) {
          what = e.what();
        } catch (...) {
        }
        impl.log.write("error", "handler_failed", {{"error", what}});
        send_envelope(res, failure_reply(500, "服务器内部错误，请稍后再试"));
      });
  server.listen_after_bind();
}

void HttpFront::stop() {
  {
    std::lock_guard lock(impl_->mu_);
    impl_->stopped = true;
  }
  impl_->server->stop();
}

}  // namespace qa::server
