// One copy per data folder on Windows: the first copy creates the folder's named pipe
// and holds it for its whole life (the system drops it with the process). Only this
// user may open it or create another instance of its name, and each side checks the
// other runs as this user before a line is read or sent: a login's password passes here.
#include <windows.h>
// sddl.h needs windows.h first.
#include <sddl.h>

#include <optional>
#include <utility>
#include <vector>

#include "backend/platform/instance_channel.h"
#include "backend/platform/instance_lock.h"
#include "backend/platform/windows/instance_pipe.h"
#include "core/crypto.h"
#include "core/owned_threads.h"
#include "core/wide_text.h"

namespace qa {

namespace fs = std::filesystem;

namespace {

constexpr DWORD PIPE_BUFFER_BYTES = 4096;
// When the copy that holds a folder cannot be waited for as a process, how often to
// look again whether it is gone.
constexpr DWORD HOLDER_POLL_MS = 250;

class Handle {
 public:
  explicit Handle(HANDLE handle = nullptr)
      : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  ~Handle() { reset(); }
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle& operator=(Handle&&) = delete;

  HANDLE get() const { return handle_; }
  void reset() {
    if (handle_ != nullptr) CloseHandle(std::exchange(handle_, nullptr));
  }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  HANDLE handle_;
};

std::string error_text(const char* what, DWORD error) {
  return std::string(what) + ": Windows error " + std::to_string(error);
}

struct User {
  std::vector<BYTE> sid;
  std::wstring text;  // S-1-5-…
};

// The SID of the user a process runs as; empty when it cannot be read.
std::vector<BYTE> process_user(HANDLE process) {
  HANDLE opened = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &opened)) return {};
  const Handle token(opened);
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  if (size == 0 || !GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) {
    return {};
  }
  const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  const BYTE* bytes = static_cast<const BYTE*>(sid);
  return {bytes, bytes + GetLengthSid(sid)};
}

std::optional<User> current_user() {
  User user{process_user(GetCurrentProcess()), {}};
  wchar_t* text = nullptr;
  if (user.sid.empty() || !ConvertSidToStringSidW(user.sid.data(), &text)) return std::nullopt;
  user.text = text;
  LocalFree(text);
  return user;
}

// Whether the process at the other end of the pipe runs as the user; false when that
// cannot be told.
bool peer_runs_as(HANDLE pipe, bool peer_is_server, const std::vector<BYTE>& user) {
  ULONG pid = 0;
  const BOOL known = peer_is_server ? GetNamedPipeServerProcessId(pipe, &pid)
                                    : GetNamedPipeClientProcessId(pipe, &pid);
  if (!known) return false;
  const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  return process && process_user(process.get()) == user;
}

// Named after the user and the data folder; folder names differing only in case are
// the same folder here.
std::wstring pipe_name(const fs::path& data_dir, const User& user) {
  std::error_code ec;
  fs::path dir = fs::weakly_canonical(data_dir, ec);
  if (ec) dir = data_dir;
  std::wstring folder = dir.wstring();
  if (!folder.empty()) CharUpperBuffW(folder.data(), static_cast<DWORD>(folder.size()));
  return L"\\\\.\\pipe\\quindle_assistant\\" + user.text + L"\\" +
         to_wide(sha256_hex(from_wide(folder)).substr(0, 32));
}

// Finishes an overlapped call: the bytes it moved, or 0 when it failed or wait_ms
// passed (it is then cancelled).
std::size_t finish(HANDLE pipe, OVERLAPPED& overlapped, BOOL done, DWORD wait_ms) {
  if (!done && GetLastError() != ERROR_IO_PENDING) return 0;
  if (WaitForSingleObject(overlapped.hEvent, wait_ms) != WAIT_OBJECT_0) {
    CancelIoEx(pipe, &overlapped);
  }
  DWORD moved = 0;
  return GetOverlappedResult(pipe, &overlapped, &moved, TRUE) ? moved : 0;
}

class PipeConnection final : public InstanceConnection {
 public:
  // owned: a later copy's end, closed with the connection; the running copy's pipe
  // outlives its connections.
  explicit PipeConnection(HANDLE pipe, Handle owned = Handle())
      : pipe_(pipe),
        owned_(std::move(owned)),
        event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

  std::size_t read_some(char* buffer, std::size_t size, int wait_ms) override {
    if (!event_) return 0;
    OVERLAPPED overlapped{};
    overlapped.hEvent = event_.get();
    const BOOL done = ReadFile(pipe_, buffer, static_cast<DWORD>(size), nullptr, &overlapped);
    return finish(pipe_, overlapped, done, static_cast<DWORD>(wait_ms));
  }

  bool write_all(const std::string& bytes) override {
    if (!event_) return false;
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      OVERLAPPED overlapped{};
      overlapped.hEvent = event_.get();
      const BOOL done = WriteFile(pipe_, bytes.data() + sent,
                                  static_cast<DWORD>(bytes.size() - sent), nullptr, &overlapped);
      const std::size_t n = finish(pipe_, overlapped, done, INSTANCE_LINE_WAIT_MS);
      if (n == 0) return false;
      sent += n;
    }
    return true;
  }

 private:
  HANDLE pipe_;
  Handle owned_;
  Handle event_;
};

class WindowsInstanceLock final : public InstanceLock {
 public:
  WindowsInstanceLock(Handle pipe, std::vector<BYTE> user)
      : pipe_(std::move(pipe)),
        user_(std::move(user)),
        stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

  ~WindowsInstanceLock() override {
    if (thread_.size() != 0) {
      SetEvent(stop_.get());
      thread_.join_all();
    }
  }

  void serve(InstanceService service) override {
    if (!stop_ || thread_.size() != 0) return;
    thread_.start("instance", [this, service = std::move(service)] {
      const Handle connected(CreateEventW(nullptr, TRUE, FALSE, nullptr));
      while (connected && wait_for_client(connected.get())) {
        PipeConnection connection(pipe_.get());
        if (peer_runs_as(pipe_.get(), false, user_) &&
            answer_instance_request(connection, service)) {
          wait_for_hang_up(connection);
        }
        DisconnectNamedPipe(pipe_.get());
      }
    });
  }

 private:
  // Disconnecting drops what the peer has not read yet: it hangs up first (or goes
  // silent, or sends more than any request).
  static void wait_for_hang_up(InstanceConnection& connection) {
    char rest[256];
    std::size_t drained = 0;
    while (drained <= INSTANCE_LINE_MAX) {
      const std::size_t n = connection.read_some(rest, sizeof(rest), INSTANCE_LINE_WAIT_MS);
      if (n == 0) return;
      drained += n;
    }
  }

  // True once a later copy has connected; false when the lock is let go, or the pipe
  // fails.
  bool wait_for_client(HANDLE connected) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = connected;
    if (!ConnectNamedPipe(pipe_.get(), &overlapped)) {
      switch (GetLastError()) {
        case ERROR_PIPE_CONNECTED:
        case ERROR_NO_DATA:  // came and went: the read fails at once
          return !stopped();
        case ERROR_IO_PENDING:
          break;
        default:
          return false;
      }
    }
    const HANDLE events[2] = {connected, stop_.get()};
    if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0) {
      CancelIoEx(pipe_.get(), &overlapped);
    }
    DWORD ignored = 0;
    return GetOverlappedResult(pipe_.get(), &overlapped, &ignored, TRUE) && !stopped();
  }

  bool stopped() const { return WaitForSingleObject(stop_.get(), 0) == WAIT_OBJECT_0; }

  Handle pipe_;
  std::vector<BYTE> user_;
  Handle stop_;
  OwnedThreads thread_;  // the one "instance" thread, once serve has run
};

// A later copy's end of the pipe, not yet checked.
Handle open_pipe(const std::wstring& name) {
  // The server may learn who we are, never act as us.
  return Handle(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                            nullptr));
}

// Whether the name was taken by a process of another user, who may have done so to keep
// this program from starting or to listen in; false when that cannot be told (a copy
// of ours busy with another later copy).
bool held_by_stranger(const std::wstring& name, const std::vector<BYTE>& user) {
  const Handle pipe = open_pipe(name);
  // Our own pipe always lets us in.
  if (!pipe) return GetLastError() == ERROR_ACCESS_DENIED;
  return !peer_runs_as(pipe.get(), true, user);
}

// Returns once the copy that holds the pipe's name has ended, or may have.
void wait_for_holder(const std::wstring& name) {
  Handle pipe = open_pipe(name);
  if (!pipe) {
    const DWORD error = GetLastError();
    if (error == ERROR_PIPE_BUSY) {
      WaitNamedPipeW(name.c_str(), HOLDER_POLL_MS);
    } else if (error != ERROR_FILE_NOT_FOUND) {
      Sleep(HOLDER_POLL_MS);
    }
    return;
  }
  ULONG pid = 0;
  // A lock of this very process (a test's) is let go of while we look, not at our end.
  const bool other = GetNamedPipeServerProcessId(pipe.get(), &pid) && pid != GetCurrentProcessId();
  const Handle holder(other ? OpenProcess(SYNCHRONIZE, FALSE, pid) : nullptr);
  // Let go of the connection first: the holder answers nobody else while it is open.
  pipe.reset();
  if (holder) {
    WaitForSingleObject(holder.get(), INFINITE);
  } else {
    Sleep(HOLDER_POLL_MS);
  }
}

InstanceClaim claim(const fs::path& data_dir, bool wait) {
  const std::optional<User> user = current_user();
  if (!user) return {nullptr, false, error_text("instance pipe user", GetLastError())};
  const std::wstring name = pipe_name(data_dir, *user);
  // Only this user may open the pipe, or create another instance of its name.
  const std::wstring sddl = L"D:P(A;;GA;;;" + user->text + L")";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    return {nullptr, false, error_text("instance pipe security", GetLastError())};
  }
  SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
  InstanceClaim result;
  for (;;) {
    Handle pipe(CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
        PIPE_BUFFER_BYTES, PIPE_BUFFER_BYTES, 0, &attributes));
    if (pipe) {
      result.lock = std::make_unique<WindowsInstanceLock>(std::move(pipe), user->sid);
      break;
    }
    const DWORD error = GetLastError();
    // The name is taken: by a first instance, or as the one instance it may have.
    result.held_elsewhere = error == ERROR_ACCESS_DENIED || error == ERROR_PIPE_BUSY;
    if (result.held_elsewhere && held_by_stranger(name, user->sid)) {
      // No copy of ours holds the folder then, and none can while the name is taken.
      result.held_elsewhere = false;
      result.error = "instance pipe: its name is held by another user";
      break;
    }
    if (!result.held_elsewhere || !wait) {
      result.error = error_text("instance pipe", error);
      break;
    }
    wait_for_holder(name);
  }
  LocalFree(descriptor);
  return result;
}

}  // namespace

std::wstring instance_pipe_name(const fs::path& data_dir) {
  const std::optional<User> user = current_user();
  return user ? pipe_name(data_dir, *user) : std::wstring();
}

InstanceClaim claim_instance(const fs::path& data_dir) { return claim(data_dir, false); }

InstanceClaim claim_instance_when_free(const fs::path& data_dir) { return claim(data_dir, true); }

std::unique_ptr<InstanceConnection> connect_to_running_copy(const fs::path& data_dir, int wait_ms) {
  const std::optional<User> user = current_user();
  if (!user) return nullptr;
  const std::wstring name = pipe_name(data_dir, *user);
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(wait_ms);
  for (;;) {
    Handle pipe = open_pipe(name);
    if (pipe) {
      // Another user may have taken the name first: a stranger is told nothing.
      if (!peer_runs_as(pipe.get(), true, user->sid)) return nullptr;
      const HANDLE end = pipe.get();
      return std::make_unique<PipeConnection>(end, std::move(pipe));
    }
    const ULONGLONG now = GetTickCount64();
    if (GetLastError() != ERROR_PIPE_BUSY || now >= deadline) return nullptr;
    WaitNamedPipeW(name.c_str(), static_cast<DWORD>(deadline - now));
  }
}

}  // namespace qa
