#include "backend/settings/integrations_config.h"

#include <cstdlib>

#include "core/text.h"

namespace qa {

EnvLookup process_env() {
  return [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

Json load_integrations(const std::filesystem::path& integrations_path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(integrations_path, ec)) return Json::object();
  return read_json_object_file(integrations_path);
}

std::string get_stored_ark_api_key(const std::filesystem::path& integrations_path) {
  return trim(string_at(load_integrations(integrations_path), "ark_api_key"));
}

std::string get_ark_api_key(const std::filesystem::path& integrations_path, const EnvLookup& env) {
  if (env) {
    if (auto value = env("ARK_API_KEY")) {
      std::string key = trim(*value);
      if (!key.empty()) return key;
    }
  }
  return get_stored_ark_api_key(integrations_path);
}

}  // namespace qa
