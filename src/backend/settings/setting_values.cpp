#include "backend/settings/setting_values.h"

#include <algorithm>

#include "backend/runtime/constants.h"
#include "core/text.h"

namespace qa {

std::optional<int> clamped_whole_number(const Json* value, int lo, int hi) {
  if (value == nullptr) return std::nullopt;
  auto n = whole_number(*value);
  if (!n) return std::nullopt;
  return static_cast<int>(std::clamp<long long>(*n, lo, hi));
}

std::optional<std::string> nonblank_text(const Json* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  std::string text = trim(value->get_ref<const std::string&>());
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<std::string> listed_ark_model(const Json* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  const auto& text = value->get_ref<const std::string&>();
  if (std::find(ARK_MODELS.begin(), ARK_MODELS.end(), text) == ARK_MODELS.end()) {
    return std::nullopt;
  }
  return text;
}

}  // namespace qa
