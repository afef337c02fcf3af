#include "backend/settings/integrations_config.h"

#include <cstdlib>

#include "core/environment.h"
#include "core/files.h"
#include "core/path_text.h"
#include "core/text.h"

namespace qa {

EnvLookup process_env() {
  return [](const char* name) { return environment_text(name); };
}

SettingsFileRead read_settings_file(const std::filesystem::path& path) {
  return read_json_file(path, "本地配置文件", MAX_SETTINGS_FILE_BYTES);
}

Json load_integrations(const std::filesystem::path& integrations_path) {
  return read_settings_file(integrations_path).object;
}

std::string get_stored_ark_api_key(const std::filesystem::path& integrations_path) {
  return trim(string_at(load_integrations(integrations_path), "ark_api_key"));
}

std::optional<std::string> env_ark_api_key(const EnvLookup& env) {
  if (!env) return std::nullopt;
  auto value = env("ARK_API_KEY");
  if (!value) return std::nullopt;
  std::string key = trim(*value);
  if (key.empty()) return std::nullopt;
  return key;
}

std::string get_ark_api_key(const std::filesystem::path& integrations_path, const EnvLookup& env) {
  if (auto key = env_ark_api_key(env)) return *key;
  return get_stored_ark_api_key(integrations_path);
}

std::string get_ark_api_key(const Json& integrations, const EnvLookup& env) {
  if (auto key = env_ark_api_key(env)) return *key;
  return trim(string_at(integrations, "ark_api_key"));
}

}  // namespace qa
