#include "backend/runtime/cloud_reply.h"

#include <exception>
#include <optional>

namespace qa {
namespace {

// The decoded body when it is a JSON object; otherwise why not.
std::optional<Json> decode_object(const std::string& body, std::string& why) {
  if (!json_depth_within_limit(body)) {
    why = "响应不是有效的 JSON (嵌套过深)";
    return std::nullopt;
  }
  Json parsed;
  try {
    parsed = Json::parse(body);
  } catch (const std::exception& e) {
    // The reader quotes the bytes it last read; a damaged reply may hold settings such
    // as the Ark key, so only the position and the kind of error are kept.
    std::string reason = e.what();
    if (auto cut = reason.find("; last read"); cut != std::string::npos) reason.resize(cut);
    why = "响应不是有效的 JSON (" + reason + ")";
    return std::nullopt;
  }
  if (!parsed.is_object()) {
    why = "响应不是 JSON 对象";
    return std::nullopt;
  }
  return parsed;
}

}  // namespace

Json failure_envelope(std::string message) {
  Json j = Json::object();
  j["success"] = false;
  j["message"] = std::move(message);
  return j;
}

CloudReply read_cloud_reply(const HttpResponse& r, CloudReplyMode mode, std::string_view prefix) {
  using Mode = CloudReplyMode;
  const std::string_view fail_prefix = mode == Mode::strict ? REQUEST_FAILED : prefix;
  auto failure = [&](std::string_view why) {
    return CloudReply{failure_envelope(std::string(fail_prefix) + std::string(why)), false};
  };
  if (!r.transport_ok()) return failure(r.error);
  if (mode != Mode::lenient && r.status != 200) {
    return {failure_envelope("服务器错误: " + std::to_string(r.status)), false};
  }
  if (mode == Mode::strict && r.body.empty()) return {failure_envelope("服务器返回空内容"), false};
  std::string why;
  std::optional<Json> decoded = decode_object(r.body, why);
  if (!decoded) return failure(why);
  return {std::move(*decoded), true};
}

}  // namespace qa
