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
constexpr const char* SHOW_REQUEST = "show\n";
constexpr int ANSWER_WAIT_MS = 3000;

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

  void serve(std::function<bool()> on_show) override {
    if (listen_fd_ < 0 || thread_.size() != 0) return;
    thread_.start("instance", [this, on_show = std::move(on_show)] {
      for (;;) {
        pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_read_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
          if (errno == EINTR) continue;
          return;
        }
        if (fds[1].revents != 0) return;
        const int connection = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        answer(connection, on_show);
        close(connection);
      }
    });
  }

 private:
  static void answer(int connection, const std::function<bool()>& on_show) {
    if (!same_user(connection)) return;
    char request[16] = {};
    pollfd fd{connection, POLLIN, 0};
    if (poll(&fd, 1, ANSWER_WAIT_MS) <= 0) return;
    const ssize_t n = read(connection, request, sizeof(request) - 1);
    if (n <= 0 || std::strcmp(request, SHOW_REQUEST) != 0) return;
    bool shown = false;
    try {
      shown = on_show();
    } catch (...) {
      shown = false;
    }
    const char* reply = shown ? "shown\n" : "no-window\n";
    [[maybe_unused]] auto written = send(connection, reply, std::strlen(reply), MSG_NOSIGNAL);
  }

  int lock_fd_;
  int listen_fd_;
  int wake_read_;
  int wake_write_;
  OwnedThreads thread_;  // the one "instance" thread, once serve has run
};

std::string error_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

InstanceClaim claim_instance(const fs::path& data_dir) {
  const fs::path file = data_dir / LOCK_FILE;
  const int lock_fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd < 0) return {nullptr, false, error_text(file.c_str())};
  if (flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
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

ShowAnswer ask_running_copy_to_show(const fs::path& data_dir) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return ShowAnswer::no_answer;
  socklen_t length = 0;
  const sockaddr_un address = socket_address(data_dir, length);
  ShowAnswer result = ShowAnswer::no_answer;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
      send(fd, SHOW_REQUEST, std::strlen(SHOW_REQUEST), MSG_NOSIGNAL) > 0) {
    char reply[16] = {};
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, ANSWER_WAIT_MS) > 0 && read(fd, reply, sizeof(reply) - 1) > 0) {
      if (std::strcmp(reply, "shown\n") == 0) result = ShowAnswer::shown;
      if (std::strcmp(reply, "no-window\n") == 0) result = ShowAnswer::no_window;
    }
  }
  close(fd);
  return result;
}

}  // namespace qa
