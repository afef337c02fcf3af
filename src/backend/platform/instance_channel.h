#pragma once
// The lines a running copy and a later one exchange, whatever carries them (a local
// socket on Linux, a named pipe on Windows): one request line, one answer line.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "backend/platform/instance_lock.h"

namespace qa {

// How long either side waits for the other's next bytes; a command's answer (a login
// makes several cloud calls) gets longer.
inline constexpr int INSTANCE_LINE_WAIT_MS = 3000;
inline constexpr int INSTANCE_CALL_WAIT_MS = 120000;

// One connection between the two copies.
class InstanceConnection {
 public:
  virtual ~InstanceConnection() = default;
  // Up to size bytes; 0 when the other side ended, failed or was silent for wait_ms.
  virtual std::size_t read_some(char* buffer, std::size_t size, int wait_ms) = 0;
  // False when not all of it could be sent.
  virtual bool write_all(const std::string& bytes) = 0;
};

// One line without its end; nullopt when the peer is silent for wait_ms, ends early or
// sends more than INSTANCE_LINE_MAX.
std::optional<std::string> read_instance_line(InstanceConnection& connection, int wait_ms);

// The running copy's side: reads one request and answers it; false when it sent no
// answer (requests it does not know get none).
bool answer_instance_request(InstanceConnection& connection, const InstanceService& service);

// A later copy's way to the running copy of data_dir, each system's own: null when none
// answers, or it does not run as this user. Waits at most wait_ms for a free connection.
std::unique_ptr<InstanceConnection> connect_to_running_copy(const std::filesystem::path& data_dir,
                                                            int wait_ms);

}  // namespace qa
