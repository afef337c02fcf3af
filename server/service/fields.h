#pragma once
// Reading the fields of one call: a POST body or the query of a GET, both as a JSON
// object. A field that is missing or of the wrong kind ends the call with a failure.

#include <optional>
#include <stdexcept>
#include <string>

#include "core/json.h"
#include "core/time.h"

namespace qa::server {

// Ends a call with {"success": false, "message": ...} and this HTTP status. Refusals
// of well-formed calls (an unknown user, an unbound device) use 200, as the client
// reads their message only then.
struct CallFailure : std::runtime_error {
  CallFailure(int status, const std::string& message)
      : std::runtime_error(message), status(status) {}
  int status;
};

// A non-empty text (numbers written in decimal are accepted as their text).
std::string need_text(const Json& in, const char* key);
// Absent, null or "" give nullopt; other non-texts fail.
std::optional<std::string> opt_text(const Json& in, const char* key);
// A whole number within [min, max]; absent, null or "" give fallback.
long long opt_int(const Json& in, const char* key, long long fallback, long long min,
                  long long max);
long long need_int(const Json& in, const char* key, long long min, long long max);
// YYYY-MM-DD when present and non-empty.
std::optional<std::string> opt_date(const Json& in, const char* key);
std::string need_date(const Json& in, const char* key);
// Present and a JSON object (or list, for need_list).
const Json& need_object(const Json& in, const char* key);
const Json& need_list(const Json& in, const char* key);

}  // namespace qa::server
