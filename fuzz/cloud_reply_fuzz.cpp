// Cloud replies: any status and body, in each reply mode, give an envelope object
// with a boolean success.

#include "backend/runtime/cloud_reply.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qa;
  if (size < 1) return 0;
  const auto mode = static_cast<CloudReplyMode>(data[0] % 3);
  HttpResponse r;
  r.status = (data[0] & 0x80) != 0 ? 500 : 200;
  r.body = std::string(fuzz::text(data + 1, size - 1));
  const CloudReply reply = read_cloud_reply(r, mode, "前缀：");
  fuzz::check(reply.envelope.is_object(), "envelope is an object");
  if (!reply.from_service) {
    fuzz::check(reply.envelope.at("success") == false, "own envelope fails");
    fuzz::check(reply.envelope.at("message").is_string(), "own envelope has a message");
    (void)dump_compact(reply.envelope);
  }
  return 0;
}
