#pragma once
// The success-style answers that operations build again and again.

#include <exception>
#include <string>
#include <string_view>

#include "core/json.h"

namespace qa {

inline Json failure_answer(std::string message) {
  return {{"success", false}, {"message", std::move(message)}};
}

// Runs fn; a failure becomes {success: false, message: prefix + the failure's text}.
template <class Fn>
Json guarded(std::string_view prefix, Fn&& fn) {
  try {
    return fn();
  } catch (const std::exception& e) {
    return failure_answer(std::string(prefix) + e.what());
  } catch (...) {
    return failure_answer(std::string(prefix) + "未知错误");
  }
}

}  // namespace qa
