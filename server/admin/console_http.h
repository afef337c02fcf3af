#pragma once
// One request to the administrator's console as the HTTP front hands it over, and the
// answer with the headers it needs (cookies, caching, content policy).

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "server/service/cloud_service.h"

namespace qa::server {

struct ConsolePart {
  std::string name, filename, content_type, content;
};

struct ConsoleRequest {
  std::string method;
  // Below /admin: "/api/users", "/assets/index.js", "/" for the page, "" for /admin itself.
  std::string path;
  std::vector<std::pair<std::string, std::string>> query;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::vector<ConsolePart> parts;  // a multipart form's fields and files
  std::string peer;
  bool tls = false;
};

struct ConsoleReply {
  CallReply reply;
  std::vector<std::pair<std::string, std::string>> headers;
};

}  // namespace qa::server
