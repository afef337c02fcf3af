#pragma once
// The user's private windows: applications and window-title patterns whose windows
// are never captured while they have the focus. A local list of the user's own (the
// recording settings come from the cloud; this one does not), kept in the data folder.
//
// Owns the list (guarded by mu_) and its file. Read by the capture tick, edited by the
// API.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "backend/platform/active_window.h"
#include "core/json.h"

namespace qa {

struct PrivateWindowRules {
  // Application names, compared without letter case and without a trailing ".exe"; an
  // X window matches by either of its class names.
  std::vector<std::string> apps;
  // Parts of a window title, compared without letter case.
  std::vector<std::string> title_patterns;
};

// Common password managers and the private windows of the usual browsers.
PrivateWindowRules default_private_window_rules();
// {"apps": [...], "title_patterns": [...]}.
Json private_window_rules_json(const PrivateWindowRules& rules);
// Entries trimmed, empty and repeated ones dropped, at most PRIVATE_RULES_MAX entries
// of PRIVATE_RULE_MAX_CHARS code points each; nullopt with why when the form is wrong.
inline constexpr std::size_t PRIVATE_RULES_MAX = 200;
inline constexpr std::size_t PRIVATE_RULE_MAX_CHARS = 200;
std::optional<PrivateWindowRules> private_window_rules_from(const Json& value, std::string& why);
// Whether the window is private under the rules.
bool is_private_window(const PrivateWindowRules& rules, const ActiveWindow& window);

class PrivateWindows {
 public:
  // Reads the file; the defaults when it is missing or unusable.
  explicit PrivateWindows(std::filesystem::path file);
  PrivateWindowRules rules() const;
  // Stores and saves the rules; throws std::runtime_error when the file cannot be
  // written (the rules in memory are not changed then).
  void replace(PrivateWindowRules rules);

 private:
  const std::filesystem::path file_;
  mutable std::mutex mu_;
  PrivateWindowRules rules_;
};

}  // namespace qa
