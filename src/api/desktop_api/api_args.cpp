#include "api/desktop_api/api_args.h"

#include "core/text.h"

namespace qa {

std::string arg_text(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "";
  return dump_compact(value);
}

std::string payload_text(const Json& payload, std::string_view key) {
  const Json* member = find_member(payload, key);
  return member == nullptr ? "" : trim(arg_text(*member));
}

}  // namespace qa
