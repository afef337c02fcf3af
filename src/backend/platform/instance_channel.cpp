#include "backend/platform/instance_channel.h"

#include <cstring>

namespace qa {

namespace {

constexpr const char* SHOW_REQUEST = "show";
constexpr const char* CALL_PREFIX = "call ";
constexpr const char* SHOWN = "shown";
constexpr const char* NO_WINDOW = "no-window";
constexpr const char* QUITTING = "quitting";
constexpr const char* REFUSED = "refused";

std::string reply_to(const std::string& request, const InstanceService& service) {
  const bool is_show = request == SHOW_REQUEST;
  try {
    if (service.quitting && service.quitting()) return QUITTING;
    if (is_show) return service.on_show && service.on_show() ? SHOWN : NO_WINDOW;
    if (!service.on_call) return REFUSED;
    std::string reply = service.on_call(request.substr(std::strlen(CALL_PREFIX)));
    // The answer is one line.
    return reply.find('\n') == std::string::npos ? reply : REFUSED;
  } catch (...) {
    return is_show ? NO_WINDOW : REFUSED;
  }
}

// Sends one request line; the answer line, or nullopt when no copy answered.
std::optional<std::string> ask(const std::filesystem::path& data_dir, const std::string& request,
                               int wait_ms) {
  const std::unique_ptr<InstanceConnection> connection = connect_to_running_copy(data_dir, wait_ms);
  if (!connection || !connection->write_all(request + '\n')) return std::nullopt;
  return read_instance_line(*connection, wait_ms);
}

}  // namespace

std::optional<std::string> read_instance_line(InstanceConnection& connection, int wait_ms) {
  std::string line;
  char buffer[4096];
  for (;;) {
    const std::size_t n = connection.read_some(buffer, sizeof(buffer), wait_ms);
    if (n == 0) return std::nullopt;
    line.append(buffer, n);
    if (const auto end = line.find('\n'); end != std::string::npos) {
      line.resize(end);
      return line;
    }
    if (line.size() > INSTANCE_LINE_MAX) return std::nullopt;
  }
}

bool answer_instance_request(InstanceConnection& connection, const InstanceService& service) {
  const std::optional<std::string> request = read_instance_line(connection, INSTANCE_LINE_WAIT_MS);
  if (!request || (*request != SHOW_REQUEST && request->rfind(CALL_PREFIX, 0) != 0)) return false;
  return connection.write_all(reply_to(*request, service) + '\n');
}

ShowAnswer ask_running_copy_to_show(const std::filesystem::path& data_dir) {
  const std::optional<std::string> reply = ask(data_dir, SHOW_REQUEST, INSTANCE_LINE_WAIT_MS);
  if (reply == SHOWN) return ShowAnswer::shown;
  if (reply == NO_WINDOW) return ShowAnswer::no_window;
  if (reply == QUITTING) return ShowAnswer::quitting;
  return ShowAnswer::no_answer;
}

CallAnswer ask_running_copy_to_call(const std::filesystem::path& data_dir,
                                    const std::string& request) {
  if (request.find('\n') != std::string::npos || request.size() > INSTANCE_LINE_MAX) {
    return {CallAnswer::Kind::refused, ""};
  }
  const std::optional<std::string> reply =
      ask(data_dir, CALL_PREFIX + request, INSTANCE_CALL_WAIT_MS);
  if (!reply) return {};
  if (*reply == QUITTING) return {CallAnswer::Kind::quitting, ""};
  if (*reply == REFUSED) return {CallAnswer::Kind::refused, ""};
  return {CallAnswer::Kind::answered, *reply};
}

}  // namespace qa
