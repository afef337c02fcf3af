#pragma once
// integrations.json, where the Ark API key is stored, and the key's environment
// override. Read afresh on every use and never written.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/json.h"

namespace qa {

// Looks up an environment variable; nullopt when unset.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
// The process environment.
EnvLookup process_env();

// A local settings file, read as every JSON file of ours is (read_json_file).
using SettingsFileRead = JsonFileRead;
inline constexpr std::size_t MAX_SETTINGS_FILE_BYTES = MAX_JSON_FILE_BYTES;
SettingsFileRead read_settings_file(const std::filesystem::path& path);

// The file's object; {} when it is missing, not a regular file, unreadable, not valid
// UTF-8 JSON or not an object.
Json load_integrations(const std::filesystem::path& integrations_path);

// The stored ark_api_key, trimmed, when it is a text; else "".
std::string get_stored_ark_api_key(const std::filesystem::path& integrations_path);

// ARK_API_KEY trimmed when that is non-empty, else the stored key.
std::string get_ark_api_key(const std::filesystem::path& integrations_path,
                            const EnvLookup& env = process_env());
// The same from an integrations object already read.
std::string get_ark_api_key(const Json& integrations, const EnvLookup& env);
// ARK_API_KEY trimmed when set and non-empty.
std::optional<std::string> env_ark_api_key(const EnvLookup& env);

}  // namespace qa
