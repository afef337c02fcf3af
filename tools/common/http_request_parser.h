#pragma once
// The parts of an HTTP/1.1 request that the stand-ins' server reads: the head and a
// chunked body, from bytes a peer sent. No I/O here, so every byte sequence can be
// tried on them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/https_server.h"

namespace qa::net {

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

}  // namespace qa::net
