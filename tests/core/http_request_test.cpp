#include "core/http_request.h"

#include <gtest/gtest.h>

namespace qa::net {
namespace {

TEST(HttpRequestParser, HeadCases) {
  struct Case {
    const char* head;
    ParseStatus status;
    std::uint64_t length;
    bool chunked;
    bool keep_alive;
  };
  const Case cases[] = {
      {"GET /a?b=1 HTTP/1.1\r\nHost: x", ParseStatus::ok, 0, false, true},
      {"GET / HTTP/1.0", ParseStatus::ok, 0, false, false},
      {"POST / HTTP/1.1\r\nContent-Length: 5\r\nConnection: close", ParseStatus::ok, 5, false,
       false},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked", ParseStatus::ok, 0, true, true},
      {"POST / HTTP/1.1\r\nContent-Length: 11", ParseStatus::too_large, 0, false, true},
      {"POST / HTTP/1.1\r\nContent-Length: 99999999999999999999", ParseStatus::bad, 0, false, true},
      {"POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2", ParseStatus::bad, 0, false,
       true},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 1", ParseStatus::bad, 0,
       true, true},
      {"GET / HTTP/2", ParseStatus::bad, 0, false, false},
      {"GET  / HTTP/1.1", ParseStatus::bad, 0, false, false},
      {"GET / HTTP/1.1\r\nno colon", ParseStatus::bad, 0, false, false},
      {"", ParseStatus::bad, 0, false, false},
  };
  for (const auto& c : cases) {
    RequestHead head;
    ASSERT_EQ(parse_request_head(c.head, 10, head), c.status) << c.head;
    if (c.status != ParseStatus::ok) continue;
    EXPECT_EQ(head.length, c.length) << c.head;
    EXPECT_EQ(head.chunked, c.chunked) << c.head;
    EXPECT_EQ(head.keep_alive, c.keep_alive) << c.head;
  }
}

TEST(HttpRequestParser, ChunkedBodyArrivingByteByByte) {
  const std::string wire = "3;ext=1\r\nabc\r\n2\r\nde\r\n0\r\nTrailer: t\r\n\r\nNEXT";
  std::string buf;
  std::string body;
  std::size_t fed = 0;
  ParseStatus status = ParseStatus::need_more;
  while (status == ParseStatus::need_more && fed < wire.size()) {
    buf += wire[fed++];
    status = parse_chunked_body(buf, body, 100);
  }
  EXPECT_EQ(status, ParseStatus::ok);
  EXPECT_EQ(fed, wire.size() - 4);  // ok exactly at the blank line
  EXPECT_EQ(body, "abcde");
  EXPECT_EQ(buf, "");

  std::string bad = "2\r\nabc\r\n";
  std::string out;
  EXPECT_EQ(parse_chunked_body(bad, out, 100), ParseStatus::bad);
  std::string big = "ff\r\n";
  EXPECT_EQ(parse_chunked_body(big, out, 100), ParseStatus::too_large);
}

// A client frame: header bytes as given, then the mask and the masked payload.
std::string client_frame(std::string head, std::string_view payload) {
  const char mask[4] = {'\x11', '\x22', '\x33', '\x44'};
  head.append(mask, 4);
  for (std::size_t i = 0; i < payload.size(); ++i)
    head += static_cast<char>(payload[i] ^ mask[i % 4]);
  return head;
}

TEST(WebSocketFrameParser, FrameCases) {
  const std::string text = client_frame("\x81\x85", "hello");
  const std::string medium =
      client_frame(std::string("\x81\xFE\x01\x00", 4), std::string(256, 'm'));
  const std::string large = client_frame(
      std::string("\x82\xFF\x00\x00\x00\x00\x00\x01\x00\x00", 10), std::string(65536, 'l'));
  struct Case {
    const char* what;
    std::string bytes;
    ParseStatus status;
    unsigned char opcode;
    std::size_t payload;
  };
  const Case cases[] = {
      {"text", text, ParseStatus::ok, 0x1, 5},
      {"16-bit length", medium, ParseStatus::ok, 0x1, 256},
      {"64-bit length", large, ParseStatus::ok, 0x2, 65536},
      {"with the next frame behind it", text + text, ParseStatus::ok, 0x1, 5},
      {"one byte", "\x81", ParseStatus::need_more, 0, 0},
      {"no mask yet", "\x81\x85\x11", ParseStatus::need_more, 0, 0},
      {"payload cut short", text.substr(0, text.size() - 1), ParseStatus::need_more, 0, 0},
      {"length cut short", std::string("\x81\xFE\x01", 3), ParseStatus::need_more, 0, 0},
      {"unmasked", "\x81\x05hello", ParseStatus::bad, 0, 0},
      {"reserved bit", client_frame("\xC1\x85", "hello"), ParseStatus::bad, 0, 0},
      {"fragmented ping", client_frame("\x09\x80", ""), ParseStatus::bad, 0, 0},
      {"long close", client_frame(std::string("\x88\xFE\x00\x7E", 4), std::string(126, 'c')),
       ParseStatus::bad, 0, 0},
      {"above the limit", std::string("\x81\xFF\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 10),
       ParseStatus::too_large, 0, 0},
  };
  for (const Case& c : cases) {
    WebSocketFrame frame;
    EXPECT_EQ(parse_websocket_frame(c.bytes, 1 << 20, frame), c.status) << c.what;
    if (c.status != ParseStatus::ok) continue;
    EXPECT_EQ(frame.opcode, c.opcode) << c.what;
    EXPECT_EQ(frame.payload.size(), c.payload) << c.what;
    EXPECT_EQ(frame.size,
              c.bytes.size() / (c.what == std::string("with the next frame behind it") ? 2 : 1))
        << c.what;
  }
  WebSocketFrame hello;
  ASSERT_EQ(parse_websocket_frame(text, 16, hello), ParseStatus::ok);
  EXPECT_EQ(hello.payload, "hello");
  EXPECT_TRUE(hello.fin);
}

}  // namespace
}  // namespace qa::net
