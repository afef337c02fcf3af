#pragma once
// The parts of an HTTP/1.1 request that the loopback servers read: the head and a
// chunked body, and a WebSocket client's frames, from bytes a peer sent. No I/O here, so every byte
// sequence can be tried on them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qa::net {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method;
  std::string path;       // without the query
  std::string raw_query;  // as sent, without "?"
  Headers headers;        // names as sent
  std::string body;
  // First header of that name (case-insensitive), or "".
  std::string header(std::string_view name) const;
  // Decoded query parameters in order.
  std::vector<std::pair<std::string, std::string>> query() const;
};

enum class ParseStatus { ok, bad, too_large, need_more };

struct RequestHead {
  Request request;          // method, path, query and headers; no body yet
  bool keep_alive = false;  // whether the connection may carry another request
  bool chunked = false;
  std::uint64_t length = 0;  // Content-Length, 0 when absent
  bool expect_continue = false;
};

// head: the request line and header lines, without the blank line that ends them.
// ok, bad, or too_large when the announced length is above max_body.
ParseStatus parse_request_head(std::string_view head, std::size_t max_body, RequestHead& out);

// Decodes the chunked body at the start of buf into body. need_more when buf holds
// only part of it (call again with more bytes appended: the chunks done so far have
// been moved from buf to body); on ok, buf keeps what follows the body.
ParseStatus parse_chunked_body(std::string& buf, std::string& body, std::size_t max_body);

// One WebSocket frame from a client, as the protocol has clients send them (masked).
struct WebSocketFrame {
  bool fin = false;
  unsigned char opcode = 0;
  std::string payload;   // unmasked
  std::size_t size = 0;  // bytes the frame took from the input
};

// The frame at the start of bytes. need_more when it is not all there yet; bad for an
// unmasked frame, reserved bits, or a control frame that is fragmented or longer than
// 125 bytes; too_large when the payload is above max_payload (seen from its header).
ParseStatus parse_websocket_frame(std::string_view bytes, std::size_t max_payload,
                                  WebSocketFrame& out);

// "OK", "Not Found" and so on for a status line.
const char* reason_phrase(int status);

}  // namespace qa::net
