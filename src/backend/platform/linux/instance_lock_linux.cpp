#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "backend/platform/instance_channel.h"
#include "backend/platform/instance_lock.h"
#include "core/crypto.h"
#include "core/owned_threads.h"

namespace qa {

namespace fs = std::filesystem;

namespace {

constexpr const char* LOCK_FILE = ".instance.lock";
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

// A connected socket, closed with the object.
class SocketConnection final : public InstanceConnection {
 public:
  explicit SocketConnection(int fd) : fd_(fd) {}
  ~SocketConnection() override { close(fd_); }
  SocketConnection(const SocketConnection&) = delete;
  SocketConnection& operator=(const SocketConnection&) = delete;

  std::size_t read_some(char* buffer, std::size_t size, int wait_ms) override {
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      const int ready = poll(&p, 1, wait_ms);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return 0;
      const ssize_t n = read(fd_, buffer, size);
      if (n < 0 && errno == EINTR) continue;
      return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
  }

  // A peer that stops reading holds us no longer than a silent one would: the running
  // copy's channel, and its quit, wait on this.
  bool write_all(const std::string& bytes) override {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n =
          send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        pollfd p{fd_, POLLOUT, 0};
        const int ready = poll(&p, 1, INSTANCE_LINE_WAIT_MS);
        if (ready > 0 || (ready < 0 && errno == EINTR)) continue;
        return false;
      }
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }

 private:
  int fd_;
};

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
        const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        SocketConnection connection(fd);
        if (same_user(fd)) answer_instance_request(connection, service);
      }
    });
  }

 private:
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

}  // namespace

InstanceClaim claim_instance(const fs::path& data_dir) { return claim(data_dir, false); }

InstanceClaim claim_instance_when_free(const fs::path& data_dir) { return claim(data_dir, true); }

std::unique_ptr<InstanceConnection> connect_to_running_copy(const fs::path& data_dir, int) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  auto connection = std::make_unique<SocketConnection>(fd);
  socklen_t length = 0;
  const sockaddr_un address = socket_address(data_dir, length);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) return nullptr;
  return connection;
}

}  // namespace qa
