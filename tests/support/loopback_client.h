#pragma once
// One kept-alive connection to a loopback server, speaking plain HTTP/1.1 or, after a
// handshake, WebSocket the way a browser does (masked frames). Every read waits at most
// the time given, so a server that does not answer fails the call instead of hanging.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/socket.h"

namespace qa::test {

struct HttpReply {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string header(std::string_view name) const;  // case-insensitive, "" when absent
};

class LoopbackClient {
 public:
  explicit LoopbackClient(std::uint16_t port);
  ~LoopbackClient();
  LoopbackClient(const LoopbackClient&) = delete;
  LoopbackClient& operator=(const LoopbackClient&) = delete;

  bool connected() const { return sock_ != net::kNoSocket; }
  bool send_raw(std::string_view bytes);

  // A request with Host 127.0.0.1:port and Content-Length; the answer, or nullopt when
  // none came within timeout or the connection ended.
  std::optional<HttpReply> request(std::string_view method, std::string_view target,
                                   const std::vector<std::pair<std::string, std::string>>& headers,
                                   std::string_view body, std::chrono::milliseconds timeout);
  std::optional<HttpReply> read_reply(std::chrono::milliseconds timeout);

  // The upgrade to a WebSocket on path with that Origin; the server's answer (101 when
  // it agreed).
  std::optional<HttpReply> open_websocket(std::string_view path, std::string_view origin,
                                          std::chrono::milliseconds timeout);
  bool send_frame(unsigned char opcode, std::string_view payload);
  bool send_text(std::string_view text) { return send_frame(0x1, text); }
  // The next text message; nullopt when the server closed the socket (or sent a close
  // frame) or nothing came within timeout.
  std::optional<std::string> read_message(std::chrono::milliseconds timeout);
  // Whether the server ended the connection within timeout (reading and dropping
  // whatever else it sends).
  bool wait_closed(std::chrono::milliseconds timeout);

 private:
  bool fill(std::chrono::milliseconds timeout);

  std::uint16_t port_;
  net::SocketHandle sock_ = net::kNoSocket;
  std::string in_;
};

}  // namespace qa::test
