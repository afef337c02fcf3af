#pragma once
// The calls the cloud stand-in answers, in two groups, and what their handlers share.

#include <string>
#include <vector>

#include "cloud_standin/request_fields.h"
#include "cloud_standin/sqlite_db.h"
#include "cloud_standin/store.h"
#include "common/https_server.h"
#include "core/json.h"

namespace qa::cloud {

struct CallContext {
  SqliteDb& db;
  const Json& in;        // the POST body, or the GET query as texts
  std::string base_url;  // https://127.0.0.1:PORT/api
};

// Returns the reply envelope; throws CallFailure to refuse.
using RouteFn = Json (*)(CallContext&);

struct Route {
  const char* method;
  const char* path;  // below /api
  RouteFn fn;
};

std::vector<Route> account_routes();  // users, devices, keys, settings, updates, status
std::vector<Route> record_routes();   // activity records, reports, idle time, summaries

// GET /api/download/<platform>/<file name>: the published installer's bytes.
net::Response serve_download(SqliteDb& db, const std::string& rest);

}  // namespace qa::cloud
