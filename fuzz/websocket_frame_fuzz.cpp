// The WebSocket frame parser on any bytes, frame after frame as a connection reads them.

#include "core/http_request.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qa::net;
  std::string_view in = qa::fuzz::text(data, size);
  for (;;) {
    WebSocketFrame frame;
    if (parse_websocket_frame(in, 1 << 16, frame) != ParseStatus::ok) break;
    qa::fuzz::check(frame.size > 0 && frame.size <= in.size(), "a frame takes bytes of the input");
    qa::fuzz::check(frame.payload.size() + 6 <= frame.size, "the payload is inside the frame");
    in.remove_prefix(frame.size);
  }
  return 0;
}
