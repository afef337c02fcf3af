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

}  // namespace
}  // namespace qa::net
