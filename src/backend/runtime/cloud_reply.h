#pragma once
// How a reply of the cloud service becomes the envelope that every cloud call returns.

#include <string>
#include <string_view>

#include "core/http.h"
#include "core/json.h"

namespace qa {

inline constexpr std::string_view REQUEST_FAILED = "请求失败: ";

// strict: status 200 and a body; status-only: status 200; lenient: any status.
enum class CloudReplyMode { strict, status_only, lenient };
// The envelope, and whether it is the service's own decoded reply.
struct CloudReply {
  Json envelope;
  bool from_service = false;
};
// prefix starts the message of a failure in the status-only and lenient modes.
CloudReply read_cloud_reply(const HttpResponse& r, CloudReplyMode mode, std::string_view prefix);

// {success: false, message}: the envelope the client makes itself.
Json failure_envelope(std::string message);

}  // namespace qa
