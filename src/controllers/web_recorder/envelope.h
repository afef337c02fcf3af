#pragma once

#include "core/json.h"

namespace qa {

// A cloud envelope whose `success` is the boolean true.
inline bool envelope_success(const Json& envelope) {
  const Json* success = find_member(envelope, "success");
  return success != nullptr && success->is_boolean() && success->get<bool>();
}

}  // namespace qa
