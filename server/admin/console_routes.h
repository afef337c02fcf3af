#pragma once
// What the console's API reads and changes, below the sign-in and CSRF checks.

#include <string>
#include <vector>

#include "core/json.h"
#include "server/admin/console_accounts.h"
#include "server/admin/console_http.h"
#include "server/db/database.h"
#include "server/service/policy.h"

namespace qa::server {

struct ConsoleContext {
  Connection& db;
  const Json& in;  // the JSON body, or the query as texts
  const ConsoleRequest& request;
  const ConsoleSession& session;
  const Policy& policy;
  long long now;
  long long online_seconds;
  // Writes one line of the audit log for this administrator.
  void audit(const std::string& action, const std::string& phone, const std::string& device_id,
             Json detail) const;
};

using ConsoleFn = Json (*)(ConsoleContext&);  // the reply's data; throws CallFailure

struct ConsoleRoute {
  const char* method;
  const char* path;  // below /admin/api/
  ConsoleFn fn;
  bool changes;  // administrators only, in a write transaction
};

const std::vector<ConsoleRoute>& console_routes();

}  // namespace qa::server
