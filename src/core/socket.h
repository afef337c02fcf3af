#pragma once
// The few socket calls the loopback servers and the tests need, over BSD sockets or
// Winsock. Linux keeps its close-on-exec descriptors, MSG_NOSIGNAL and a pipe to wake
// a poll; Windows gets a datagram socket sending to itself for the latter.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qa::net {

#ifdef _WIN32
using SocketHandle = std::uintptr_t;  // SOCKET
inline constexpr SocketHandle kNoSocket = ~SocketHandle{0};
#else
using SocketHandle = int;
inline constexpr SocketHandle kNoSocket = -1;
#endif

// Winsock started, SIGPIPE ignored: once per process, before the first socket.
void init_sockets();

// A TCP socket listening on 127.0.0.1:port (0 = chosen by the system); `bound` gets
// the port. Throws std::runtime_error with the system's reason.
SocketHandle listen_loopback(std::uint16_t port, int backlog, std::uint16_t& bound);
// A TCP connection to 127.0.0.1:port; kNoSocket when refused.
SocketHandle connect_loopback(std::uint16_t port);

enum class AcceptError { none, retry, exhausted };
// The next waiting connection, not inherited by child processes. On failure, `error`
// says whether to try again at once (interrupted, nothing waiting, peer gone) or after
// a pause (out of descriptors or memory).
SocketHandle accept_connection(SocketHandle listener, AcceptError& error);

void close_socket(SocketHandle s);
enum class Direction { read, write, both };
void shutdown_socket(SocketHandle s, Direction d);
void set_blocking(SocketHandle s, bool blocking);
void set_no_delay(SocketHandle s);
// Bounds each blocking receive (or send) call.
void set_timeout(SocketHandle s, Direction d, std::chrono::milliseconds t);

// recv/send of at most size bytes; <= 0 on end or failure (EINTR retried). Sending
// never raises SIGPIPE.
long receive_some(SocketHandle s, char* data, std::size_t size);
long send_some(SocketHandle s, const char* data, std::size_t size);
bool send_all_raw(SocketHandle s, std::string_view data);

// Whether the last socket call failed only because a non-blocking socket had to wait.
bool would_block();
// The last socket call's failure as text.
std::string socket_error_text();

// Something a poll can wait on besides sockets: once woken, it stays readable until
// drained.
class WakeUp {
 public:
  WakeUp();
  ~WakeUp();
  WakeUp(const WakeUp&) = delete;
  WakeUp& operator=(const WakeUp&) = delete;
  void wake();
  void drain();
  SocketHandle handle() const { return read_; }

 private:
  SocketHandle read_ = kNoSocket;
  SocketHandle write_ = kNoSocket;
};

struct PollEntry {
  SocketHandle socket = kNoSocket;
  bool want_write = false;  // else readable
  bool ready = false;       // out: readable/writable, or closed/failed
};
// Waits until an entry is ready or timeout_ms passes (negative: no limit); the number
// ready, 0 on time-out, < 0 on failure. An interrupted wait starts again.
int poll_sockets(PollEntry* entries, std::size_t count, int timeout_ms);

}  // namespace qa::net
