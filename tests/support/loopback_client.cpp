#include "support/loopback_client.h"

#include <algorithm>

#include "core/crypto.h"
#include "core/text.h"

namespace qa::test {

std::string HttpReply::header(std::string_view name) const {
  const std::string wanted = ascii_lower(name);
  for (const auto& [key, value] : headers) {
    if (ascii_lower(key) == wanted) return value;
  }
  return "";
}

LoopbackClient::LoopbackClient(std::uint16_t port)
    : port_(port), sock_(net::connect_loopback(port)) {
  if (sock_ != net::kNoSocket) net::set_no_delay(sock_);
}

LoopbackClient::~LoopbackClient() { net::close_socket(sock_); }

bool LoopbackClient::send_raw(std::string_view bytes) {
  return connected() && net::send_all_raw(sock_, bytes);
}

bool LoopbackClient::fill(std::chrono::milliseconds timeout) {
  if (!connected()) return false;
  net::PollEntry entry{sock_, false, false};
  if (net::poll_sockets(&entry, 1, static_cast<int>(timeout.count())) <= 0) return false;
  char buf[64 * 1024];
  const long n = net::receive_some(sock_, buf, sizeof buf);
  if (n <= 0) {
    net::close_socket(sock_);
    sock_ = net::kNoSocket;
    return false;
  }
  in_.append(buf, static_cast<std::size_t>(n));
  return true;
}

std::optional<HttpReply> LoopbackClient::request(
    std::string_view method, std::string_view target,
    const std::vector<std::pair<std::string, std::string>>& headers, std::string_view body,
    std::chrono::milliseconds timeout) {
  std::string text =
      concat({method, " ", target, " HTTP/1.1\r\nHost: 127.0.0.1:", std::to_string(port_), "\r\n"});
  for (const auto& [name, value] : headers) text += concat({name, ": ", value, "\r\n"});
  if (!body.empty() || method == "POST") {
    text +=
        "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  }
  text += "\r\n";
  text.append(body);
  if (!send_raw(text)) return std::nullopt;
  return read_reply(timeout);
}

std::optional<HttpReply> LoopbackClient::read_reply(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const auto left = [&] {
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now()));
  };
  std::size_t end;
  while ((end = in_.find("\r\n\r\n")) == std::string::npos) {
    if (!fill(left())) return std::nullopt;
  }
  HttpReply reply;
  const std::vector<std::string> lines = split(in_.substr(0, end), '\n');
  in_.erase(0, end + 4);
  if (lines.empty() || !lines[0].starts_with("HTTP/1.1 ") || lines[0].size() < 12)
    return std::nullopt;
  reply.status = std::stoi(lines[0].substr(9, 3));
  std::size_t length = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::size_t colon = lines[i].find(':');
    if (colon == std::string::npos) continue;
    reply.headers.emplace_back(lines[i].substr(0, colon), trim(lines[i].substr(colon + 1)));
    if (ascii_lower(reply.headers.back().first) == "content-length")
      length = std::stoul(reply.headers.back().second);
  }
  if (reply.status == 101) return reply;
  while (in_.size() < length) {
    if (!fill(left())) return std::nullopt;
  }
  reply.body = in_.substr(0, length);
  in_.erase(0, length);
  return reply;
}

std::optional<HttpReply> LoopbackClient::open_websocket(std::string_view path,
                                                        std::string_view origin,
                                                        std::chrono::milliseconds timeout) {
  std::vector<std::pair<std::string, std::string>> headers = {
      {"Upgrade", "websocket"},
      {"Connection", "Upgrade"},
      {"Sec-WebSocket-Version", "13"},
      {"Sec-WebSocket-Key", base64_encode(random_bytes(16))},
  };
  if (!origin.empty()) headers.emplace_back("Origin", std::string(origin));
  return request("GET", path, headers, "", timeout);
}

bool LoopbackClient::send_frame(unsigned char opcode, std::string_view payload) {
  std::string frame;
  frame += static_cast<char>(0x80 | opcode);
  const std::size_t n = payload.size();
  if (n < 126) {
    frame += static_cast<char>(0x80 | n);
  } else if (n <= 0xFFFF) {
    frame += static_cast<char>(0x80 | 126);
    frame += static_cast<char>((n >> 8) & 0xFF);
    frame += static_cast<char>(n & 0xFF);
  } else {
    frame += static_cast<char>(0x80 | 127);
    for (int shift = 56; shift >= 0; shift -= 8)
      frame += static_cast<char>((static_cast<std::uint64_t>(n) >> shift) & 0xFF);
  }
  const std::string mask = random_bytes(4);
  frame += mask;
  for (std::size_t i = 0; i < n; ++i) frame += static_cast<char>(payload[i] ^ mask[i % 4]);
  return send_raw(frame);
}

std::optional<std::string> LoopbackClient::read_message(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (in_.size() >= 2) {
      const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(in_[i]); };
      std::uint64_t length = byte(1) & 0x7F;
      std::size_t at = 2;
      if (length == 126 && in_.size() >= 4) {
        length = (std::uint64_t{byte(2)} << 8) | byte(3);
        at = 4;
      } else if (length == 127 && in_.size() >= 10) {
        length = 0;
        for (std::size_t i = 2; i < 10; ++i) length = (length << 8) | byte(i);
        at = 10;
      }
      if ((length < 126 || at > 2) && in_.size() >= at + length) {
        const unsigned char opcode = byte(0) & 0x0F;
        std::string payload = in_.substr(at, static_cast<std::size_t>(length));
        in_.erase(0, at + static_cast<std::size_t>(length));
        if (opcode == 0x8) return std::nullopt;
        if (opcode == 0x1) return payload;
        continue;  // pongs and the like
      }
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !fill(left)) return std::nullopt;
  }
}

bool LoopbackClient::wait_closed(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (connected()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    fill(left);
    in_.clear();
  }
  return true;
}

}  // namespace qa::test
