#include "ark_standin/ark_service.h"

#include "ark_standin/answer.h"
#include "common/json_body.h"
#include "core/crypto.h"

namespace qa::ark {
namespace {

net::Response error(int status, const std::string& code, const std::string& message) {
  Json body = {{"error", {{"code", code}, {"message", message}, {"type", code}}}};
  return net::Response::json(status, dump_compact(body));
}

net::Response played_status(int status) {
  if (status == 502) {
    // The gateway in front of the service answers with its own page, not JSON.
    net::Response r;
    r.status = status;
    r.content_type = "text/html; charset=utf-8";
    r.body =
        "<html><head><title>502 Bad Gateway</title></head><body><h1>502 Bad "
        "Gateway</h1></body></html>";
    return r;
  }
  if (status == 429) return error(429, "RateLimitExceeded", "请求过于频繁，请稍后再试 (stand-in)");
  return error(status, "StandinFault", "stand-in fault " + std::to_string(status));
}

net::Response plain_200(std::string body) {
  net::Response r;
  r.content_type = "text/plain; charset=utf-8";
  r.body = std::move(body);
  return r;
}

// Compared as digests, so the time taken tells nothing about the key's bytes.
bool same_secret(const std::string& a, const std::string& b) {
  return sha256_hex(a) == sha256_hex(b);
}

}  // namespace

ArkService::ArkService(std::string api_key, Fault run_fault, ScreenTextReader read_text)
    : api_key_(std::move(api_key)), run_fault_(run_fault), read_text_(std::move(read_text)) {}

net::Response ArkService::handle(const net::Request& request) const {
  if (request.path != kResponsesPath) return error(404, "NotFound", "unknown path");
  if (request.method != "POST") return error(405, "MethodNotAllowed", "use POST");
  if (!same_secret(request.header("Authorization"), "Bearer " + api_key_))
    return error(401, "AuthenticationError", "the API key is missing or invalid");

  Fault fault = run_fault_;
  if (std::string named = request.header(kFaultHeader); !named.empty()) {
    auto parsed = parse_fault(named);
    if (!parsed) return error(400, "InvalidParameter", "unknown fault mode");
    fault = *parsed;
  }
  using Kind = Fault::Kind;
  if (fault.kind == Kind::status) return played_status(fault.status);
  if (fault.kind == Kind::non_json) return plain_200("this is not JSON");
  if (fault.kind == Kind::empty) return plain_200("");

  net::Response r;
  auto body = tools::parse_body(request.body);
  if (!body) {
    r = error(400, "InvalidParameter", "the body is not valid JSON or nests too deeply");
  } else {
    try {
      ReadRequest read = read_request(*body);
      Json answer = response_object(read, answer_blocks(read, read_text_),
                                    fault.kind == Kind::reasoning_only);
      r = net::Response::json(200, dump_compact(answer));
    } catch (const BadRequest& e) {
      r = error(400, "InvalidParameter", e.what());
    }
  }
  r.delay = fault.delay;
  return r;
}

}  // namespace qa::ark
