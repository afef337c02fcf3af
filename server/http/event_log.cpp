#include "server/http/event_log.h"

#include "core/time.h"

namespace qa::server {

void EventLog::write(const char* level, const char* event, const Json& fields) {
  Json line = {
      {"ts", format_iso_local(SystemClock::instance().now())}, {"level", level}, {"event", event}};
  for (const auto& [key, value] : fields.items()) line[key] = value;
  std::string text = dump_compact(line) + "\n";
  std::lock_guard lock(mu_);
  std::fwrite(text.data(), 1, text.size(), out_);
  std::fflush(out_);
}

}  // namespace qa::server
