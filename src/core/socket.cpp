#include "core/socket.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace qa::net {
namespace {

#ifdef _WIN32
int last_error() { return WSAGetLastError(); }
bool interrupted() { return WSAGetLastError() == WSAEINTR; }
using AddrLen = int;
#else
int last_error() { return errno; }
bool interrupted() { return errno == EINTR; }
using AddrLen = socklen_t;
#endif

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

SocketHandle new_socket(int type) {
#ifdef _WIN32
  // Winsock sockets are not inherited by CreateProcess children unless asked for.
  return static_cast<SocketHandle>(
      WSASocketW(AF_INET, type, 0, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT));
#else
  return ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
#endif
}

}  // namespace

void init_sockets() {
  static std::once_flag once;
  std::call_once(once, [] {
#ifdef _WIN32
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("Winsock did not start");
#else
    ::signal(SIGPIPE, SIG_IGN);
#endif
  });
}

bool would_block() {
#ifdef _WIN32
  return WSAGetLastError() == WSAEWOULDBLOCK;
#else
  return errno == EAGAIN || errno == EWOULDBLOCK;
#endif
}

std::string socket_error_text() { return std::system_category().message(last_error()); }

SocketHandle listen_loopback(std::uint16_t port, int backlog, std::uint16_t& bound) {
  init_sockets();
  SocketHandle s = new_socket(SOCK_STREAM);
  if (s == kNoSocket) throw std::runtime_error("no socket: " + socket_error_text());
  int one = 1;
#ifdef _WIN32
  // SO_REUSEADDR on Windows would let another program take over the port.
  ::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&one), sizeof one);
#else
  ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
#endif
  sockaddr_in addr = loopback(port);
  if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(s, backlog) != 0) {
    std::string reason = socket_error_text();
    close_socket(s);
    throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + reason);
  }
  AddrLen len = sizeof addr;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  bound = ntohs(addr.sin_port);
  return s;
}

SocketHandle connect_loopback(std::uint16_t port) {
  init_sockets();
  SocketHandle s = new_socket(SOCK_STREAM);
  if (s == kNoSocket) return kNoSocket;
  sockaddr_in addr = loopback(port);
  if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close_socket(s);
    return kNoSocket;
  }
  return s;
}

SocketHandle accept_connection(SocketHandle listener, AcceptError& error) {
#ifdef _WIN32
  SocketHandle s = static_cast<SocketHandle>(::accept(listener, nullptr, nullptr));
  if (s != kNoSocket) {
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    error = AcceptError::none;
    return s;
  }
  const int e = WSAGetLastError();
  error = e == WSAEINTR || e == WSAEWOULDBLOCK || e == WSAECONNRESET || e == WSAECONNABORTED
              ? AcceptError::retry
              : AcceptError::exhausted;
  return kNoSocket;
#else
  int s = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (s >= 0) {
    error = AcceptError::none;
    return s;
  }
  error = errno == EINTR || errno == EAGAIN || errno == ECONNABORTED ? AcceptError::retry
                                                                     : AcceptError::exhausted;
  return kNoSocket;
#endif
}

void close_socket(SocketHandle s) {
  if (s == kNoSocket) return;
#ifdef _WIN32
  ::closesocket(s);
#else
  ::close(s);
#endif
}

void shutdown_socket(SocketHandle s, Direction d) {
#ifdef _WIN32
  const int how = d == Direction::read ? SD_RECEIVE : d == Direction::write ? SD_SEND : SD_BOTH;
#else
  const int how = d == Direction::read ? SHUT_RD : d == Direction::write ? SHUT_WR : SHUT_RDWR;
#endif
  ::shutdown(s, how);
}

void set_blocking(SocketHandle s, bool blocking) {
#ifdef _WIN32
  u_long nonblocking = blocking ? 0 : 1;
  ::ioctlsocket(s, FIONBIO, &nonblocking);
#else
  const int flags = ::fcntl(s, F_GETFL);
  ::fcntl(s, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
#endif
}

void set_no_delay(SocketHandle s) {
  int one = 1;
  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
}

void set_timeout(SocketHandle s, Direction d, std::chrono::milliseconds t) {
  const int option = d == Direction::write ? SO_SNDTIMEO : SO_RCVTIMEO;
#ifdef _WIN32
  DWORD ms = static_cast<DWORD>(t.count());
  ::setsockopt(s, SOL_SOCKET, option, reinterpret_cast<const char*>(&ms), sizeof ms);
#else
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(t.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((t.count() % 1000) * 1000);
  ::setsockopt(s, SOL_SOCKET, option, &tv, sizeof tv);
#endif
}

long receive_some(SocketHandle s, char* data, std::size_t size) {
  for (;;) {
    const long n = ::recv(s, data, static_cast<int>(size), 0);
    if (n < 0 && interrupted()) continue;
    return n;
  }
}

long send_some(SocketHandle s, const char* data, std::size_t size) {
#ifdef MSG_NOSIGNAL
  constexpr int flags = MSG_NOSIGNAL;
#else
  constexpr int flags = 0;
#endif
  for (;;) {
    const long n = ::send(s, data, static_cast<int>(size), flags);
    if (n < 0 && interrupted()) continue;
    return n;
  }
}

bool send_all_raw(SocketHandle s, std::string_view data) {
  while (!data.empty()) {
    const long n = send_some(s, data.data(), data.size());
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

WakeUp::WakeUp() {
#ifdef _WIN32
  // WSAPoll waits on sockets only: a datagram socket that sends to itself.
  init_sockets();
  read_ = new_socket(SOCK_DGRAM);
  sockaddr_in addr = loopback(0);
  AddrLen len = sizeof addr;
  if (read_ == kNoSocket || ::bind(read_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(read_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      ::connect(read_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close_socket(read_);
    throw std::runtime_error("no wake-up socket: " + socket_error_text());
  }
  write_ = read_;
#else
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
  read_ = fds[0];
  write_ = fds[1];
#endif
  set_blocking(read_, false);
}

WakeUp::~WakeUp() {
#ifdef _WIN32
  close_socket(read_);
#else
  ::close(read_);
  ::close(write_);
#endif
}

void WakeUp::wake() {
  char byte = 1;
#ifdef _WIN32
  ::send(write_, &byte, 1, 0);
#else
  while (::write(write_, &byte, 1) < 0 && errno == EINTR) {
  }
#endif
}

void WakeUp::drain() {
  char bytes[256];
#ifdef _WIN32
  while (::recv(read_, bytes, sizeof bytes, 0) > 0) {
  }
#else
  for (;;) {
    const ssize_t n = ::read(read_, bytes, sizeof bytes);
    if (n > 0 || (n < 0 && errno == EINTR)) continue;
    break;
  }
#endif
}

int poll_sockets(PollEntry* entries, std::size_t count, int timeout_ms) {
#ifdef _WIN32
  std::vector<WSAPOLLFD> fds(count);
  for (std::size_t i = 0; i < count; ++i)
    fds[i] = {entries[i].socket,
              static_cast<SHORT>(entries[i].want_write ? POLLWRNORM : POLLRDNORM), 0};
  int rc;
  while ((rc = ::WSAPoll(fds.data(), static_cast<ULONG>(count), timeout_ms)) < 0 && interrupted()) {
  }
#else
  std::vector<pollfd> fds(count);
  for (std::size_t i = 0; i < count; ++i)
    fds[i] = {entries[i].socket, static_cast<short>(entries[i].want_write ? POLLOUT : POLLIN), 0};
  int rc;
  while ((rc = ::poll(fds.data(), count, timeout_ms)) < 0 && interrupted()) {
  }
#endif
  for (std::size_t i = 0; i < count; ++i) entries[i].ready = rc > 0 && fds[i].revents != 0;
  return rc;
}

}  // namespace qa::net
