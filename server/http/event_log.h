#pragma once
// Structured logs: one JSON object per line, with the time and the event's fields.
// Bodies are never logged: they hold keys and what people did.

#include <cstdio>
#include <mutex>
#include <string>

#include "core/json.h"

namespace qa::server {

class EventLog {
 public:
  explicit EventLog(std::FILE* out) : out_(out) {}
  // {"ts": ..., "level": level, "event": event, ...fields}
  void write(const char* level, const char* event, const Json& fields = Json::object());

 private:
  std::mutex mu_;  // one line at a time
  std::FILE* out_;
};

}  // namespace qa::server
