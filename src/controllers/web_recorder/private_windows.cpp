#include "controllers/web_recorder/private_windows.h"

#include <algorithm>
#include <stdexcept>

#include "backend/settings/integrations_config.h"
#include "core/files.h"
#include "core/text.h"

namespace qa {

namespace {

std::string app_key(std::string_view name) {
  std::string key = ascii_lower(trim(name));
  if (key.size() > 4 && key.ends_with(".exe")) key.resize(key.size() - 4);
  return key;
}

std::optional<std::vector<std::string>> entries(const Json& list, const char* what,
                                                std::string& why) {
  if (!list.is_array()) {
    why = std::string(what) + "应为文本列表";
    return std::nullopt;
  }
  std::vector<std::string> out;
  for (const Json& item : list) {
    if (!item.is_string() || !utf8_valid(item.get<std::string>())) {
      why = std::string(what) + "应为文本列表";
      return std::nullopt;
    }
    std::string text = trim(item.get<std::string>());
    if (text.empty()) continue;
    if (utf8_length(text) > PRIVATE_RULE_MAX_CHARS) {
      why = std::string(what) + "中有一项超过 " + std::to_string(PRIVATE_RULE_MAX_CHARS) + " 个字";
      return std::nullopt;
    }
    const std::string key = ascii_lower(text);
    if (std::none_of(out.begin(), out.end(), [&](const auto& o) { return ascii_lower(o) == key; }))
      out.push_back(std::move(text));
  }
  if (out.size() > PRIVATE_RULES_MAX) {
    why = std::string(what) + "最多 " + std::to_string(PRIVATE_RULES_MAX) + " 项";
    return std::nullopt;
  }
  return out;
}

}  // namespace

PrivateWindowRules default_private_window_rules() {
  return {{"KeePass", "KeePassXC", "1Password", "Bitwarden", "LastPass"},
          {"InPrivate", "隐身", "Private Browsing", "无痕", "Incognito"}};
}

Json private_window_rules_json(const PrivateWindowRules& rules) {
  return {{"apps", rules.apps}, {"title_patterns", rules.title_patterns}};
}

std::optional<PrivateWindowRules> private_window_rules_from(const Json& value, std::string& why) {
  const Json* apps = value.is_object() ? find_member(value, "apps") : nullptr;
  const Json* titles = value.is_object() ? find_member(value, "title_patterns") : nullptr;
  if (apps == nullptr || titles == nullptr) {
    why = "隐私窗口列表缺少 apps 或 title_patterns";
    return std::nullopt;
  }
  auto a = entries(*apps, "应用列表", why);
  if (!a) return std::nullopt;
  auto t = entries(*titles, "窗口标题列表", why);
  if (!t) return std::nullopt;
  return PrivateWindowRules{std::move(*a), std::move(*t)};
}

bool is_private_window(const PrivateWindowRules& rules, const ActiveWindow& window) {
  std::vector<std::string> names = split(window.app, ' ');
  names.push_back(window.app);
  for (const std::string& app : rules.apps) {
    const std::string key = app_key(app);
    if (key.empty()) continue;
    for (const std::string& name : names) {
      if (app_key(name) == key) return true;
    }
  }
  const std::string title = ascii_lower(window.title);
  for (const std::string& pattern : rules.title_patterns) {
    const std::string p = ascii_lower(pattern);
    if (!p.empty() && title.find(p) != std::string::npos) return true;
  }
  return false;
}

PrivateWindows::PrivateWindows(std::filesystem::path file)
    : file_(std::move(file)), rules_(default_private_window_rules()) {
  const SettingsFileRead read = read_settings_file(file_);
  std::string why;
  if (auto rules = private_window_rules_from(read.object, why)) rules_ = std::move(*rules);
}

PrivateWindowRules PrivateWindows::rules() const {
  std::lock_guard lock(mu_);
  return rules_;
}

void PrivateWindows::replace(PrivateWindowRules rules) {
  std::lock_guard lock(mu_);
  write_file_atomic(file_, dump_pretty(private_window_rules_json(rules)));
  rules_ = std::move(rules);
}

}  // namespace qa
