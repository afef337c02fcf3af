#include "core/loopback_http.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/crypto.h"
#include "core/owned_threads.h"
#include "core/socket.h"
#include "core/text.h"
#include "core/worker_pool.h"

namespace qa {
namespace {

using Steady = std::chrono::steady_clock;
constexpr Steady::time_point kNever = Steady::time_point::max();
constexpr std::size_t kReadChunk = 64 * 1024;
// A burst of calls or of a page's files must not see connections dropped.
constexpr int kBacklog = 512;

enum WsOpcode : unsigned char {
  kContinuation = 0x0,
  kText = 0x1,
  kBinary = 0x2,
  kClose = 0x8,
  kPing = 0x9,
  kPong = 0xA,
};

bool header_has_token(std::string_view value, std::string_view token) {
  for (const std::string& part : split(std::string(value), ',')) {
    if (ascii_lower(trim(part)) == token) return true;
  }
  return false;
}

std::string ws_frame(unsigned char opcode, std::string_view payload) {
  std::string frame;
  frame += static_cast<char>(0x80 | opcode);
  const std::size_t n = payload.size();
  if (n < 126) {
    frame += static_cast<char>(n);
  } else if (n <= 0xFFFF) {
    frame += static_cast<char>(126);
    frame += static_cast<char>((n >> 8) & 0xFF);
    frame += static_cast<char>(n & 0xFF);
  } else {
    frame += static_cast<char>(127);
    for (int shift = 56; shift >= 0; shift -= 8)
      frame += static_cast<char>((static_cast<std::uint64_t>(n) >> shift) & 0xFF);
  }
  frame.append(payload);
  return frame;
}

std::string ws_close_frame(unsigned code) {
  const char bytes[2] = {static_cast<char>((code >> 8) & 0xFF), static_cast<char>(code & 0xFF)};
  return ws_frame(kClose, std::string_view(bytes, 2));
}

HttpAnswer plain_error(int status) {
  HttpAnswer a;
  a.status = status;
  a.content_type = "text/plain; charset=utf-8";
  a.body = std::to_string(status) + " " + std::string(net::reason_phrase(status));
  a.close = true;
  return a;
}

}  // namespace

std::string websocket_accept(std::string_view key) {
  return base64_encode(sha1_digest(std::string(key) + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"));
}

struct LoopbackHttpServer::Impl {
  enum class Phase { head, body, busy, websocket };

  struct Conn {
    std::uint64_t id = 0;
    net::SocketHandle sock = net::kNoSocket;
    Steady::time_point since;
    std::string in;
    std::string out;
    std::size_t out_at = 0;
    Phase phase = Phase::head;
    bool head_started = true;  // a new connection's deadline runs from its accept
    net::RequestHead head;
    bool head_method = false;  // the request being answered is a HEAD
    std::string body;
    bool trusted = false;
    bool close_after_write = false;
    int in_flight = 0;
    Steady::time_point deadline = kNever;        // of the reading phase
    Steady::time_point write_deadline = kNever;  // while output waits
    std::string message;                         // WebSocket fragments so far
    bool in_message = false;
    // An answer that refused a request whose body is still coming: after it, what the
    // peer sends is read and dropped for a while, so that it reads the answer instead
    // of a reset.
    bool linger = false;
    bool draining = false;
    bool dead = false;
    std::unique_ptr<net::TlsStream> tls;
    bool tls_closed = false;         // our close notice is queued
    std::optional<HttpAnswer> held;  // an answer waiting for its time
    bool held_keep_alive = false;
    Steady::time_point held_until = kNever;
    std::string drip;  // what is left of a dripped body
    std::chrono::milliseconds drip_every{0};
    Steady::time_point drip_next = kNever;
    bool drip_keep_alive = false;
  };

  struct Done {
    std::uint64_t id = 0;
    bool websocket = false;
    HttpAnswer answer;
  };

  Impl(Handlers h, LoopbackLimits l, const net::TlsServerContext* t)
      : handlers(std::move(h)),
        limits(l),
        tls(t),
        local_pool("http-local", std::max(1, l.local_workers)),
        cloud_pool("http-cloud", std::max(1, l.cloud_workers)) {}

  // --- the server's thread ---------------------------------------------------------

  void run() {
    std::vector<net::PollEntry> entries;
    std::vector<std::uint64_t> owners;  // the connection of each entry, 0 for ours
    Steady::time_point drain_until = kNever;
    for (;;) {
      const bool halting = stopping.load();
      if (halting && drain_until == kNever) {
        drain_until = Steady::now() + limits.drain;
        net::close_socket(listener);
        listener = net::kNoSocket;
      }
      if (halting) {
        for (auto& [id, c] : conns) {
          if (c.in_flight == 0 && c.out_at >= c.out.size()) c.dead = true;
          c.close_after_write = true;
        }
        reap();
        if (conns.empty() || Steady::now() >= drain_until) break;
      }

      entries.clear();
      owners.clear();
      entries.push_back({wake.handle(), false, false});
      owners.push_back(0);
      Steady::time_point next = std::min(drain_until, next_trim);
      if (listener != net::kNoSocket && conns.size() < limits.max_connections) {
        if (Steady::now() >= accept_pause_until) {
          entries.push_back({listener, false, false});
          owners.push_back(0);
        } else {
          next = std::min(next, accept_pause_until);
        }
      }
      for (auto& [id, c] : conns) {
        if (wants_read(c)) {
          entries.push_back({c.sock, false, false});
          owners.push_back(id);
        }
        if (c.out_at < c.out.size()) {
          entries.push_back({c.sock, true, false});
          owners.push_back(id);
        }
        next = std::min({next, c.deadline, c.write_deadline, c.held_until, c.drip_next});
      }
      int timeout_ms = -1;
      if (next != kNever) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(next - Steady::now()).count();
        timeout_ms = static_cast<int>(std::clamp<long long>(left + 1, 0, 60'000));
      }
      if (net::poll_sockets(entries.data(), entries.size(), timeout_ms) < 0) continue;

      if (entries[0].ready) {
        wake.drain();
        take_done();
      }
      for (std::size_t i = 1; i < entries.size(); ++i) {
        if (!entries[i].ready) continue;
        if (owners[i] == 0) {
          accept_all();
          continue;
        }
        auto it = conns.find(owners[i]);
        if (it == conns.end() || it->second.dead) continue;
        if (entries[i].want_write) {
          flush(it->second);
        } else {
          read_from(it->second);
        }
      }
      const Steady::time_point now = Steady::now();
      for (auto& [id, c] : conns) {
        if (c.dead) continue;
        if (c.held_until <= now) release_held(c);
        if (c.drip_next <= now && c.out_at >= c.out.size()) drip_one(c);
        if (c.deadline <= now && unfinished(c)) {
          refuse(c, 408);
          continue;
        }
        const bool written = c.out_at >= c.out.size() && !c.draining && c.drip.empty();
        if (c.deadline <= now || c.write_deadline <= now ||
            (c.close_after_write && written && (c.phase == Phase::websocket || c.in_flight == 0)))
          c.dead = true;
      }
      next_trim = trim_strangers(now, limits.max_strangers);
      reap();
    }
    for (auto& [id, c] : conns) net::close_socket(c.sock);
    conns.clear();
    net::close_socket(listener);
    listener = net::kNoSocket;
  }

  // A request that has begun to arrive and not ended: its peer hears why it is dropped.
  static bool unfinished(const Conn& c) {
    if (c.draining || c.close_after_write) return false;
    return c.phase == Phase::body || (c.phase == Phase::head && !c.in.empty());
  }

  static bool wants_read(const Conn& c) {
    return c.draining || (!c.close_after_write && c.phase != Phase::busy);
  }

  void reap() {
    for (auto it = conns.begin(); it != conns.end();) {
      if (it->second.dead) {
        net::close_socket(it->second.sock);
        it = conns.erase(it);
      } else {
        ++it;
      }
    }
    open_count.store(conns.size());
  }

  void accept_all() {
    while (conns.size() < limits.max_connections) {
      net::AcceptError error = net::AcceptError::none;
      const net::SocketHandle s = net::accept_connection(listener, error);
      if (s == net::kNoSocket) {
        // Out of descriptors: the waiting connection stays readable, so trying again at
        // once would spin; closing connections may free some meanwhile.
        if (error == net::AcceptError::exhausted) {
          ++failed_accepts;
          accept_backoff =
              std::clamp(accept_backoff * 2, limits.accept_backoff_min, limits.accept_backoff_max);
          accept_pause_until = Steady::now() + accept_backoff;
        }
        return;
      }
      accept_backoff = std::chrono::milliseconds(0);
      ++accepted;
      net::set_blocking(s, false);
      net::set_no_delay(s);
      // The newcomer takes the place of a stranger past its grace, if one is needed.
      trim_strangers(Steady::now(), std::max<std::size_t>(limits.max_strangers, 1) - 1);
      Conn& c = conns[++last_id];
      c.id = last_id;
      c.sock = s;
      c.since = Steady::now();
      c.deadline = c.since + limits.head_deadline;
      if (tls != nullptr) c.tls = std::make_unique<net::TlsStream>(*tls);
      open_count.store(conns.size());
      // What came with the connection is read before the next one is taken.
      read_from(c);
    }
  }

  // While there are more strangers than keep, the idle ones that have waited longest
  // are closed, once past their grace: a page's request arrives with its connection and
  // is read at once, so it never waits long, while slow peers do. When the next one
  // will be past its grace, if there are still too many.
  Steady::time_point trim_strangers(Steady::time_point now, std::size_t keep) {
    std::size_t strangers = 0;
    for (const auto& [id, c] : conns) strangers += !c.trusted && !c.dead;
    // In order of accept, so the longest waiting come first.
    for (auto it = conns.begin(); it != conns.end() && strangers > keep;) {
      Conn& c = it->second;
      if (c.trusted || c.dead || c.in_flight > 0) {
        ++it;
        continue;
      }
      if (c.since + limits.stranger_grace > now) return c.since + limits.stranger_grace;
      net::close_socket(c.sock);
      it = conns.erase(it);
      --strangers;
    }
    return kNever;
  }

  void read_from(Conn& c) {
    char buf[kReadChunk];
    const long n = net::receive_some(c.sock, buf, sizeof buf);
    if (n < 0 && net::would_block()) return;
    if (n <= 0) {
      // The peer is gone (or the read failed); answers still being worked on are dropped.
      c.dead = true;
      return;
    }
    if (c.draining) return;
    if (c.tls) {
      std::string wire;
      const bool ok =
          c.tls->receive(std::string_view(buf, static_cast<std::size_t>(n)), c.in, wire);
      if (!wire.empty()) queue_wire(c, std::move(wire));
      if (!ok) {
        c.dead = true;
        return;
      }
    } else {
      c.in.append(buf, static_cast<std::size_t>(n));
    }
    process(c);
  }

  void process(Conn& c) {
    while (!c.dead && !c.close_after_write) {
      if (c.phase == Phase::head) {
        if (!read_head(c)) return;
      } else if (c.phase == Phase::body) {
        if (!read_body(c)) return;
      } else if (c.phase == Phase::websocket) {
        if (!read_frame(c)) return;
      } else {
        return;
      }
    }
  }

  // False when more bytes are needed or the connection ends.
  bool read_head(Conn& c) {
    if (c.in.empty()) return false;
    if (!c.head_started) {
      c.head_started = true;
      c.deadline = Steady::now() + limits.head_deadline;
    }
    const std::size_t end = c.in.find("\r\n\r\n");
    if (end == std::string::npos) {
      if (c.in.size() > limits.max_head) refuse(c, 431);
      return false;
    }
    c.head = net::RequestHead{};
    const net::ParseStatus status =
        net::parse_request_head(std::string_view(c.in).substr(0, end), limits.max_body, c.head);
    c.in.erase(0, end + 4);
    if (status != net::ParseStatus::ok) {
      refuse(c, status == net::ParseStatus::too_large ? 413 : 400);
      return false;
    }
    c.body.clear();
    if (c.head.chunked || c.head.length > 0) {
      c.phase = Phase::body;
      c.deadline = Steady::now() + limits.body_deadline;
      if (c.head.expect_continue) queue(c, "HTTP/1.1 100 Continue\r\n\r\n");
      return true;
    }
    dispatch(c);
    return true;
  }

  bool read_body(Conn& c) {
    if (c.head.chunked) {
      const net::ParseStatus status = net::parse_chunked_body(c.in, c.body, limits.max_body);
      if (status == net::ParseStatus::need_more) return false;
      if (status != net::ParseStatus::ok) {
        refuse(c, status == net::ParseStatus::too_large ? 413 : 400);
        return false;
      }
    } else {
      if (c.in.size() < c.head.length) return false;
      const auto length = static_cast<std::size_t>(c.head.length);
      c.body = c.in.substr(0, length);
      c.in.erase(0, length);
    }
    dispatch(c);
    return true;
  }

  void dispatch(Conn& c) {
    c.head_method = c.head.request.method == "HEAD";
    net::Request request = std::move(c.head.request);
    request.body = std::move(c.body);
    Outcome outcome = handlers.request(request, c.trusted);
    if (outcome.trusted) c.trusted = true;
    c.deadline = kNever;
    if (outcome.upgrade && !outcome.answer) {
      upgrade(c, request);
      return;
    }
    if (outcome.answer) {
      answer(c, std::move(*outcome.answer), c.head.keep_alive);
      return;
    }
    c.phase = Phase::busy;
    submit(c, false, outcome.lane, std::move(outcome.work));
  }

  void upgrade(Conn& c, const net::Request& request) {
    const std::string key = request.header("Sec-WebSocket-Key");
    if (request.method != "GET" || key.empty() ||
        !header_has_token(request.header("Upgrade"), "websocket") ||
        !header_has_token(request.header("Connection"), "upgrade") ||
        trim(request.header("Sec-WebSocket-Version")) != "13") {
      answer(c, plain_error(400), false);
      return;
    }
    queue(c, concat({"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                     "Connection: Upgrade\r\nSec-WebSocket-Accept: ",
                     websocket_accept(trim(key)), "\r\n\r\n"}));
    c.phase = Phase::websocket;
    // A socket that never shows the secret does not stay.
    c.deadline = c.trusted ? kNever : Steady::now() + limits.head_deadline;
  }

  bool read_frame(Conn& c) {
    net::WebSocketFrame frame;
    const net::ParseStatus status = net::parse_websocket_frame(c.in, limits.max_body, frame);
    if (status == net::ParseStatus::need_more) return false;
    if (status != net::ParseStatus::ok)
      return fail_socket(c, status == net::ParseStatus::too_large ? 1009 : 1002);
    c.in.erase(0, frame.size);
    const bool fin = frame.fin;
    const unsigned char opcode = frame.opcode;
    std::string& payload = frame.payload;

    switch (opcode) {
      case kClose:
        c.close_after_write = true;
        queue(c, ws_frame(kClose, payload.substr(0, 2)));
        return false;
      case kPing:
        queue(c, ws_frame(kPong, payload));
        return true;
      case kPong:
        return true;
      case kText:
      case kContinuation:
        if ((opcode == kText) == c.in_message) return fail_socket(c, 1002);
        c.in_message = !fin;
        c.message += payload;
        if (c.message.size() > limits.max_body) return fail_socket(c, 1009);
        if (fin) on_message(c, std::exchange(c.message, std::string()));
        return true;
      default:  // binary and unknown kinds carry nothing of ours
        return fail_socket(c, 1003);
    }
  }

  bool fail_socket(Conn& c, unsigned code) {
    c.close_after_write = true;
    queue(c, ws_close_frame(code));
    return false;
  }

  void on_message(Conn& c, std::string text) {
    Outcome outcome = handlers.message(std::move(text), c.trusted);
    if (outcome.trusted && !c.trusted) {
      c.trusted = true;
      c.deadline = kNever;
    }
    if (outcome.answer && !outcome.answer->body.empty())
      queue(c, ws_frame(kText, outcome.answer->body));
    if (outcome.close) {
      fail_socket(c, 1008);
      return;
    }
    if (!outcome.answer && outcome.work) submit(c, true, outcome.lane, std::move(outcome.work));
  }

  HttpAnswer refusal(int status) const {
    HttpAnswer a = handlers.refusal ? handlers.refusal(status) : plain_error(status);
    a.close = true;
    return a;
  }

  void refuse(Conn& c, int status) {
    c.linger = true;
    c.in.clear();
    c.phase = Phase::head;
    answer(c, refusal(status), false);
  }

  void answer(Conn& c, HttpAnswer a, bool keep_alive) {
    if (a.delay.count() > 0) {
      c.phase = Phase::busy;
      c.deadline = kNever;
      c.held_until = a.delay >= kHoldForever ? kNever : Steady::now() + a.delay;
      a.delay = std::chrono::milliseconds(0);
      c.held = std::move(a);
      c.held_keep_alive = keep_alive;
      return;
    }
    if (a.drop) {
      c.dead = true;
      return;
    }
    const bool framed =
        !a.unframed && (!a.announced_length || *a.announced_length == a.body.size());
    const bool close = a.close || !keep_alive || !framed || stopping.load();
    std::string text = concat({"HTTP/1.1 ", std::to_string(a.status), " ",
                               std::string(net::reason_phrase(a.status)), "\r\n"});
    if (!a.content_type.empty()) text += "Content-Type: " + a.content_type + "\r\n";
    for (const auto& [name, value] : a.headers) text += concat({name, ": ", value, "\r\n"});
    if (!a.unframed)
      text +=
          "Content-Length: " + std::to_string(a.announced_length.value_or(a.body.size())) + "\r\n";
    text += close ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    c.phase = Phase::head;
    c.head_started = false;
    c.head = net::RequestHead{};
    c.close_after_write = close;
    c.deadline = close ? kNever : Steady::now() + limits.keep_alive;
    if (!c.head_method && a.drip.count() > 0 && !a.body.empty()) {
      // Nothing else is read or sent until the last byte is out.
      c.phase = Phase::busy;
      c.deadline = kNever;
      c.drip = std::move(a.body);
      c.drip_every = a.drip;
      c.drip_next = Steady::now() + a.drip;
      c.drip_keep_alive = !close;
    } else if (!c.head_method) {
      text += a.body;
    }
    queue(c, std::move(text));
  }

  // The held answer goes out at its time; no answer ever comes while the server stops.
  void release_held(Conn& c) {
    c.held_until = kNever;
    if (!c.held) return;
    HttpAnswer a = std::move(*c.held);
    c.held.reset();
    if (stopping.load()) {
      c.dead = true;
      return;
    }
    answer(c, std::move(a), c.held_keep_alive);
    if (!c.dead && c.phase == Phase::head) process(c);
  }

  void drip_one(Conn& c) {
    c.drip_next = kNever;
    if (c.drip.empty()) return;
    queue(c, c.drip.substr(0, 1));
    c.drip.erase(0, 1);
    if (!c.drip.empty()) {
      c.drip_next = Steady::now() + c.drip_every;
      return;
    }
    c.phase = Phase::head;
    if (c.drip_keep_alive) {
      c.deadline = Steady::now() + limits.keep_alive;
      process(c);
    }
  }

  // Plain text for the peer; sealed first on a TLS connection.
  void queue(Conn& c, std::string bytes) {
    if (!c.tls) {
      queue_wire(c, std::move(bytes));
      return;
    }
    std::string wire;
    if (!c.tls->send(bytes, wire)) {
      c.dead = true;
      return;
    }
    queue_wire(c, std::move(wire));
  }

  void queue_wire(Conn& c, std::string bytes) {
    if (c.out_at >= c.out.size()) {
      c.out = std::move(bytes);
      c.out_at = 0;
    } else {
      c.out += bytes;
    }
    c.write_deadline = Steady::now() + limits.body_deadline;
    flush(c);
  }

  void flush(Conn& c) {
    while (c.out_at < c.out.size()) {
      const long n = net::send_some(c.sock, c.out.data() + c.out_at, c.out.size() - c.out_at);
      if (n <= 0) {
        if (!net::would_block()) c.dead = true;
        return;
      }
      c.out_at += static_cast<std::size_t>(n);
      c.write_deadline = Steady::now() + limits.body_deadline;
    }
    c.out.clear();
    c.out_at = 0;
    c.write_deadline = kNever;
    if (!c.close_after_write || c.draining || !c.drip.empty() || c.held) return;
    if (c.tls && !c.tls_closed) {
      // The peer tells an answer that ends with the connection from a cut one by this.
      c.tls_closed = true;
      std::string notice;
      c.tls->close(notice);
      if (!notice.empty()) {
        queue_wire(c, std::move(notice));
        return;
      }
    }
    if (c.linger) {
      net::shutdown_socket(c.sock, net::Direction::write);
      c.draining = true;
      c.deadline = Steady::now() + limits.head_deadline;
    } else {
      c.dead = true;
    }
  }

  void submit(Conn& c, bool websocket, Lane lane, std::function<HttpAnswer()> work) {
    WorkerPool& pool = lane == Lane::cloud ? cloud_pool : local_pool;
    const std::uint64_t id = c.id;
    ++c.in_flight;
    const bool queued = pool.submit([this, id, websocket, work = std::move(work)] {
      HttpAnswer a;
      try {
        a = work ? work() : plain_error(503);
      } catch (...) {
        a = plain_error(503);
      }
      {
        std::lock_guard lock(done_mu);
        done.push_back({id, websocket, std::move(a)});
      }
      wake.wake();
    });
    if (!queued) {
      --c.in_flight;
      if (websocket) {
        fail_socket(c, 1001);
      } else {
        answer(c, refusal(503), false);
      }
    }
  }

  void take_done() {
    std::vector<Done> ready;
    {
      std::lock_guard lock(done_mu);
      ready.swap(done);
    }
    for (Done& d : ready) {
      auto it = conns.find(d.id);
      if (it == conns.end() || it->second.dead) continue;
      Conn& c = it->second;
      --c.in_flight;
      if (d.websocket) {
        if (!d.answer.body.empty()) queue(c, ws_frame(kText, d.answer.body));
      } else {
        answer(c, std::move(d.answer), c.head.keep_alive);
        process(c);  // a request that came right behind
      }
    }
  }

  Handlers handlers;
  const LoopbackLimits limits;
  const net::TlsServerContext* tls;
  net::SocketHandle listener = net::kNoSocket;
  std::uint16_t port = 0;
  std::map<std::uint64_t, Conn> conns;
  std::uint64_t last_id = 0;
  std::atomic<std::size_t> open_count{0};
  std::atomic<std::size_t> accepted{0};
  std::atomic<std::size_t> failed_accepts{0};
  std::chrono::milliseconds accept_backoff{0};
  Steady::time_point accept_pause_until;
  Steady::time_point next_trim = kNever;  // when an idle stranger over the cap is past its grace
  std::atomic<bool> stopping{false};
  net::WakeUp wake;
  std::mutex done_mu;
  std::vector<Done> done;
  WorkerPool local_pool;
  WorkerPool cloud_pool;
  OwnedThreads thread;
  std::once_flag stopped;
};

LoopbackHttpServer::LoopbackHttpServer(Handlers handlers, LoopbackLimits limits,
                                       const net::TlsServerContext* tls)
    : impl_(std::make_unique<Impl>(std::move(handlers), limits, tls)) {}

LoopbackHttpServer::~LoopbackHttpServer() { stop(); }

bool LoopbackHttpServer::bind(std::uint16_t port) {
  try {
    std::uint16_t bound = 0;
    impl_->listener = net::listen_loopback(port, kBacklog, bound);
    net::set_blocking(impl_->listener, false);
    impl_->port = bound;
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

std::uint16_t LoopbackHttpServer::port() const { return impl_->port; }

void LoopbackHttpServer::start() {
  Impl& s = *impl_;
  s.thread.start("http-loop", [&s] { s.run(); });
}

void LoopbackHttpServer::stop() {
  Impl& s = *impl_;
  std::call_once(s.stopped, [&s] {
    s.stopping.store(true);
    s.wake.wake();
    s.thread.join_all();
    s.local_pool.shutdown();
    s.cloud_pool.shutdown();
    s.local_pool.join();
    s.cloud_pool.join();
    net::close_socket(s.listener);
    s.listener = net::kNoSocket;
  });
}

std::size_t LoopbackHttpServer::connection_count() const { return impl_->open_count.load(); }

std::size_t LoopbackHttpServer::accepted_count() const { return impl_->accepted.load(); }

std::size_t LoopbackHttpServer::accept_failures() const { return impl_->failed_accepts.load(); }

}  // namespace qa
