// The stand-ins' request parser on any bytes: the head up to the blank line, then a
// chunked body fed in two parts, and the query decoding.

#include "core/http_request.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qa::net;
  const std::string_view in = qa::fuzz::text(data, size);
  const std::size_t end = in.find("\r\n\r\n");
  RequestHead head;
  const ParseStatus status = parse_request_head(in.substr(0, end), 1 << 16, head);
  if (status == ParseStatus::ok) {
    (void)head.request.query();
    qa::fuzz::check(head.request.path.starts_with('/'), "path starts with /");
  }
  if (end == std::string_view::npos) return 0;
  const std::string_view rest = in.substr(end + 4);
  std::string buf(rest.substr(0, rest.size() / 2));
  std::string body;
  ParseStatus chunked = parse_chunked_body(buf, body, 1 << 16);
  if (chunked == ParseStatus::need_more) {
    buf += rest.substr(rest.size() / 2);
    chunked = parse_chunked_body(buf, body, 1 << 16);
  }
  qa::fuzz::check(body.size() <= rest.size(), "body comes from the input");
  return 0;
}
