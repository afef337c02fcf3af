#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "backend/platform/instance_lock.h"
#include "core/crypto.h"
#include "core/owned_threads.h"

namespace qa {

namespace fs = std::filesystem;

namespace {

constexpr const char* LOCK_FILE = ".instance.lock";
constexpr const char* SHOW_REQUEST = "show";
constexpr const char* CALL_PREFIX = "call ";
constexpr const char* QUITTING = "quitting";
constexpr const char* REFUSED = "refused";
// How long either side waits for the other's next bytes; a command's answer (a login
// makes several cloud calls) gets longer.
constexpr int LINE_WAIT_MS = 3000;
constexpr int CALL_ANSWER_WAIT_MS = 120000;

// An abstract socket (no file to clean up) named after the data folder.
sockaddr_un socket_address(const fs::path& data_dir, socklen_t& length) {
  std::error_code ec;
  fs::path dir = fs::weakly_canonical(data_dir, ec);
  if (ec) dir = data_dir;
  const std::string name = "quindle_assistant/" + sha256_hex(dir.string()).substr(0, 32);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return address;
}

bool same_user(int connection) {
  ucred peer{};
  socklen_t size = sizeof(peer);
  return getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid();
}

// One line without its end; nullopt when the peer is silent for wait_ms, ends early or
// sends more than INSTANCE_LINE_MAX.
std::optional<std::string> read_line(int fd, int wait_ms) {
  std::string line;
  char buffer[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, wait_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    const ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    line.append(buffer, static_cast<std::size_t>(n));
    if (const auto end = line.find('\n'); end != std::string::npos) {
      line.resize(end);
      return line;
    }
    if (line.size() > INSTANCE_LINE_MAX) return std::nullopt;
  }
}

bool send_line(int fd, std::string line) {
  line += '\n';
  std::size_t sent = 0;
  while (sent < line.size()) {
    const ssize_t n = send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

class LinuxInstanceLock final : public InstanceLock {
 public:
  LinuxInstanceLock(int lock_fd, int listen_fd, int wake_read, int wake_write)
      : lock_fd_(lock_fd), listen_fd_(listen_fd), wake_read_(wake_read), wake_write_(wake_write) {}

  ~LinuxInstanceLock() override {
    if (thread_.size() != 0) {
      const char byte = 0;
      [[maybe_unused]] auto n = write(wake_write_, &byte, 1);
      thread_.join_all();
    }
    for (int fd : {listen_fd_, wake_read_, wake_write_, lock_fd_}) {
      if (fd >= 0) close(fd);
    }
  }

  void serve(InstanceService service) override {
    if (listen_fd_ < 0 || thread_.size() != 0) return;
    thread_.start("instance", [this, service = std::move(service)] {
      for (;;) {
        pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_read_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
          if (errno == EINTR) continue;
          return;
        }
        if (fds[1].revents != 0) return;
        const int connection = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        answer(connection, service);
        close(connection);
      }
    });
  }

 private:
  static void answer(int connection, const InstanceService& service) {
    if (!same_user(connection)) return;
    const std::optional<std::string> request = read_line(connection, LINE_WAIT_MS);
    if (!request) return;
    const bool is_show = *request == SHOW_REQUEST;
    const bool is_call = request->rfind(CALL_PREFIX, 0) == 0;
    if (!is_show && !is_call) return;
    std::string reply;
    try {
      if (service.quitting && service.quitting()) {
        reply = QUITTING;
      } else if (is_show) {
        reply = service.on_show && service.on_show() ? "shown" : "no-window";
      } else if (!service.on_call) {
        reply = REFUSED;
      } else {
        reply = service.on_call(request->substr(std::strlen(CALL_PREFIX)));
        // The answer is one line.
        if (reply.find('\n') != std::string::npos) reply = REFUSED;
      }
    } catch (...) {
      reply = is_show ? "no-window" : REFUSED;
    }
    send_line(connection, reply);
  }

  int lock_fd_;
  int listen_fd_;
  int wake_read_;
  int wake_write_;
  OwnedThreads thread_;  // the one "instance" thread, once serve has run
};

std::string error_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

InstanceClaim claim(const fs::path& data_dir, bool wait) {
  const fs::path file = data_dir / LOCK_FILE;
  const int lock_fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd < 0) return {nullptr, false, error_text(file.c_str())};
  int locked;
  do {
    locked = flock(lock_fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    InstanceClaim claim{nullptr, errno == EWOULDBLOCK, error_text(file.c_str())};
    close(lock_fd);
    return claim;
  }
  // Whoever had the name before is gone (we hold the lock), so binding succeeds unless
  // the system refuses; then the lock alone still keeps a second copy out.
  int wake[2] = {-1, -1};
  int listen_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  socklen_t length = 0;
  const sockaddr_un address = socket_address(data_dir, length);
  std::string error;
  if (listen_fd < 0 || bind(listen_fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
      listen(listen_fd, 8) != 0 || pipe2(wake, O_CLOEXEC) != 0) {
    error = error_text("instance socket");
    if (listen_fd >= 0) close(listen_fd);
    listen_fd = -1;
  }
  return {std::make_unique<LinuxInstanceLock>(lock_fd, listen_fd, wake[0], wake[1]), false, error};
}

// Sends one request line; the answer line, or nullopt when no copy answered.
std::optional<std::string> ask(const fs::path& data_dir, const std::string& request, int wait_ms) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  socklen_t length = 0;
  const sockaddr_un address = socket_address(data_dir, length);
  std::optional<std::string> reply;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
      send_line(fd, request)) {
    reply = read_line(fd, wait_ms);
  }
  close(fd);
  return reply;
}

}  // namespace

InstanceClaim claim_instance(const fs::path& data_dir) { return claim(data_dir, false); }

InstanceClaim claim_instance_when_free(const fs::path& data_dir) { return claim(data_dir, true); }

ShowAnswer ask_running_copy_to_show(const fs::path& data_dir) {
  const std::optional<std::string> reply = ask(data_dir, SHOW_REQUEST, LINE_WAIT_MS);
  if (reply == "shown") return ShowAnswer::shown;
  if (reply == "no-window") return ShowAnswer::no_window;
  if (reply == QUITTING) return ShowAnswer::quitting;
  return ShowAnswer::no_answer;
}

CallAnswer ask_running_copy_to_call(const fs::path& data_dir, const std::string& request) {
  if (request.find('\n') != std::string::npos || request.size() > INSTANCE_LINE_MAX) {
    return {CallAnswer::Kind::refused, ""};
  }
  const std::optional<std::string> reply =
      ask(data_dir, CALL_PREFIX + request, CALL_ANSWER_WAIT_MS);
  if (!reply) return {};
  if (*reply == QUITTING) return {CallAnswer::Kind::quitting, ""};
  if (*reply == REFUSED) return {CallAnswer::Kind::refused, ""};
  return {CallAnswer::Kind::answered, *reply};
}

}  // namespace qa
