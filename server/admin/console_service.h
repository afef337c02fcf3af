#pragma once
// The administrator's console: its page (the built front end) and its API under
// /admin/api/. Sign-in by name and Argon2id password with lock-out; the session is an
// HttpOnly, SameSite=Strict cookie (Secure over HTTPS); every change needs the
// session's CSRF token in X-CSRF-Token and an Origin of this server; viewers change
// nothing; every change is written to the audit log in the change's own transaction.

#include <filesystem>
#include <string>
#include <vector>

#include "core/time.h"
#include "server/admin/console_accounts.h"
#include "server/admin/console_http.h"
#include "server/service/policy.h"
#include "server/service/rate_limiter.h"

namespace qa::server {

struct ConsoleOptions {
  std::filesystem::path dist_dir;  // the built console (server/console/dist)
  // Origins besides the one the browser reached this server at (the Host header), for
  // a reverse proxy that rewrites Host: "https://admin.example.com".
  std::vector<std::string> trusted_origins;
  SignInRules rules;
  PasswordCost cost = interactive_cost();
  // Devices reporting within this many seconds count as online.
  long long online_seconds = 35 * 60;
  // Sign-in attempts per minute from one address: each costs a memory-hard hash.
  double sign_ins_per_minute = 10;
};

class ConsoleService {
 public:
  ConsoleService(Database& db, const Clock& clock, Policy policy, ConsoleOptions options);
  ConsoleReply handle(const ConsoleRequest& request);

 private:
  ConsoleReply api(const ConsoleRequest& request, const std::string& path);
  bool origin_allowed(const ConsoleRequest& request) const;
  long long now() const;

  Database& db_;
  const Clock& clock_;
  Policy policy_;
  ConsoleOptions options_;
  RateLimiter sign_ins_;
};

// The console's static files: index.html for "/", anything else from dist_dir by a
// plain relative path.
ConsoleReply console_file(const std::filesystem::path& dist_dir, const std::string& path);

}  // namespace qa::server
