#include "app/single_instance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

#include "backend/platform/instance_channel.h"
#include "support/temp_dir.h"

#ifdef _WIN32
#include <windows.h>
// aclapi.h and sddl.h need windows.h first.
#include <aclapi.h>
#include <sddl.h>

#include "backend/platform/windows/instance_pipe.h"
#endif

namespace qa {
namespace {

class FakeMutexApi final : public InstanceMutexApi {
 public:
  unsigned long last_error = 0;
  void* window = nullptr;
  std::vector<std::string> calls;

  unsigned long create_owned_mutex(const std::string& name) override {
    calls.push_back("mutex " + name);
    return last_error;
  }
  bool mutex_exists(const std::string&) override { return last_error == 183; }
  void* find_window(const std::string& title) override {
    calls.push_back("find " + title);
    return window;
  }
  void show_window(void*, int command) override {
    calls.push_back("show " + std::to_string(command));
  }
  void set_foreground_window(void*) override { calls.push_back("foreground"); }
  bool tray = false;
  bool ask_tray_to_show() override {
    calls.push_back("tray");
    return tray;
  }
};

TEST(SingleInstanceTest, WindowsRaisesTheRunningCopyFoundByItsTitle) {
  const std::string mutex = "mutex Global\\WexmoorDesktopActivity_SingleInstance";
  FakeMutexApi alone;
  EXPECT_TRUE(ensure_single_instance(alone));
  EXPECT_EQ(alone.calls, std::vector<std::string>{mutex});

  int running_window = 0;
  FakeMutexApi second;
  second.last_error = 183;
  second.window = &running_window;
  EXPECT_FALSE(ensure_single_instance(second));
  EXPECT_EQ(second.calls,
            (std::vector<std::string>{mutex, "find OrvessaAI日报助手", "show 9", "foreground"}));

  // The app window was closed: the tray opens a new one.
  FakeMutexApi tray_only;
  tray_only.last_error = 183;
  tray_only.tray = true;
  EXPECT_FALSE(ensure_single_instance(tray_only));
  EXPECT_EQ(tray_only.calls, (std::vector<std::string>{mutex, "find OrvessaAI日报助手", "tray"}));

  FakeMutexApi no_window;
  no_window.last_error = 183;
  EXPECT_FALSE(ensure_single_instance(no_window));
  EXPECT_EQ(no_window.calls.size(), 3u);

  FakeMutexApi other_error;
  other_error.last_error = 5;  // access denied: not another copy of ours
  EXPECT_TRUE(ensure_single_instance(other_error));
}

TEST(SingleInstanceTest, TheDataFolderLockAnswersLaterCopies) {
  test::TempDir dir;
  InstanceClaim first = claim_instance(dir.path());
  ASSERT_TRUE(first.lock) << first.error;
  EXPECT_FALSE(first.held_elsewhere);

  InstanceClaim second = claim_instance(dir.path());
  EXPECT_FALSE(second.lock);
  EXPECT_TRUE(second.held_elsewhere);
#ifdef _WIN32
  std::wstring upper = dir.path().wstring();
  CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
  EXPECT_TRUE(claim_instance(upper).held_elsewhere) << "Windows folder names ignore case";
#endif

  int shown = 0;
  std::atomic<bool> quitting{false};
  InstanceService service;
  service.on_show = [&] { return ++shown == 1; };
  service.quitting = [&] { return quitting.load(); };
  service.on_call = [](const std::string& request) { return "echo " + request; };
  first.lock->serve(std::move(service));
  EXPECT_EQ(ask_running_copy_to_show(dir.path()), ShowAnswer::shown);
  EXPECT_EQ(ask_running_copy_to_show(dir.path()), ShowAnswer::no_window);
  EXPECT_EQ(shown, 2);
  const CallAnswer call = ask_running_copy_to_call(dir.path(), "{\"op\": \"登录\"}");
  EXPECT_EQ(call.kind, CallAnswer::Kind::answered);
  EXPECT_EQ(call.text, "echo {\"op\": \"登录\"}");
  // A request that would span lines, or is too long, never leaves.
  EXPECT_EQ(ask_running_copy_to_call(dir.path(), "a\nshow").kind, CallAnswer::Kind::refused);
  EXPECT_EQ(ask_running_copy_to_call(dir.path(), std::string(INSTANCE_LINE_MAX + 1, 'x')).kind,
            CallAnswer::Kind::refused);

  quitting = true;
  EXPECT_EQ(ask_running_copy_to_show(dir.path()), ShowAnswer::quitting);
  EXPECT_EQ(ask_running_copy_to_call(dir.path(), "{}").kind, CallAnswer::Kind::quitting);
  EXPECT_EQ(shown, 2);

  test::TempDir elsewhere;
  EXPECT_EQ(ask_running_copy_to_show(elsewhere.path()), ShowAnswer::no_answer)
      << "each data folder has its own copy";

  // A later copy waits for the one on its way out and then holds the folder.
  std::optional<InstanceClaim> waited;
  std::thread later([&] { waited = claim_instance_when_free(dir.path()); });
  first.lock.reset();
  later.join();
  ASSERT_TRUE(waited && waited->lock) << "a lock that is let go of blocks nobody";
  EXPECT_TRUE(claim_instance(dir.path()).held_elsewhere);
}

// A peer that sends what no copy of ours sends gets no answer, and the copy still
// answers the next one.
TEST(SingleInstanceTest, TheRunningCopyAnswersNothingButItsOwnRequests) {
  test::TempDir dir;
  InstanceClaim first = claim_instance(dir.path());
  ASSERT_TRUE(first.lock) << first.error;
  InstanceService service;
  service.on_show = [] { return true; };
  service.on_call = [](const std::string&) { return std::string("{}"); };
  first.lock->serve(std::move(service));
  for (const std::string& request :
       {std::string("hello\n"), std::string("showing\n"), std::string("call"),
        std::string(INSTANCE_LINE_MAX + 2, 'x')}) {
    const std::unique_ptr<InstanceConnection> connection =
        connect_to_running_copy(dir.path(), INSTANCE_LINE_WAIT_MS);
    ASSERT_TRUE(connection);
    connection->write_all(request);
    // A request without its end is one the copy waits for in vain, and then drops.
    EXPECT_EQ(read_instance_line(*connection, INSTANCE_CALL_WAIT_MS), std::nullopt)
        << request.substr(0, 20);
  }
  EXPECT_EQ(ask_running_copy_to_show(dir.path()), ShowAnswer::shown);
}

// A later copy that asks and then never reads its answer holds the running copy's
// channel, and with it the copy's quit, no longer than a silent peer would.
TEST(SingleInstanceTest, APeerThatNeverReadsItsAnswerDoesNotHoldTheChannel) {
  test::TempDir dir;
  InstanceClaim first = claim_instance(dir.path());
  ASSERT_TRUE(first.lock) << first.error;
  InstanceService service;
  // Far more than the system buffers between the two ends.
  service.on_call = [](const std::string& request) {
    return request == "big" ? std::string(std::size_t{16} << 20, 'x') : std::string("{}");
  };
  first.lock->serve(std::move(service));
  const std::unique_ptr<InstanceConnection> stuck =
      connect_to_running_copy(dir.path(), INSTANCE_LINE_WAIT_MS);
  ASSERT_TRUE(stuck);
  ASSERT_TRUE(stuck->write_all("call big\n"));
  const CallAnswer next = ask_running_copy_to_call(dir.path(), "small");
  EXPECT_EQ(next.kind, CallAnswer::Kind::answered);
  EXPECT_EQ(next.text, "{}");
}

#ifdef _WIN32
// A login's password passes through the pipe: its one entry lets this user in, no one else.
TEST(SingleInstanceTest, OnWindowsOnlyThisUserMayOpenTheFoldersPipe) {
  test::TempDir dir;
  InstanceClaim first = claim_instance(dir.path());
  ASSERT_TRUE(first.lock) << first.error;
  const std::wstring name = instance_pipe_name(dir.path());
  ASSERT_FALSE(name.empty());
  HANDLE pipe = CreateFileW(name.c_str(), READ_CONTROL, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE) << GetLastError();
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(GetSecurityInfo(pipe, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                            &dacl, nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_NE(dacl, nullptr) << "a pipe without a DACL is open to everyone";
  EXPECT_EQ(dacl->AceCount, 1);
  void* entry = nullptr;
  ASSERT_TRUE(GetAce(dacl, 0, &entry));
  const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
  EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);

  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  std::vector<BYTE> user(256);
  DWORD size = 0;
  ASSERT_TRUE(
      GetTokenInformation(token, TokenUser, user.data(), static_cast<DWORD>(user.size()), &size));
  EXPECT_TRUE(EqualSid(const_cast<DWORD*>(&allowed->SidStart),
                       reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid));
  CloseHandle(token);
  LocalFree(descriptor);
  CloseHandle(pipe);
}

// Another user who takes the folder's pipe name first, with a DACL that keeps us out,
// neither keeps the program from starting nor hears a command.
TEST(SingleInstanceTest, OnWindowsAPipeNameTakenByAStrangerHoldsNoFolder) {
  test::TempDir dir;
  PSECURITY_DESCRIPTOR nobody = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P", SDDL_REVISION_1, &nobody,
                                                                   nullptr));
  SECURITY_ATTRIBUTES attributes{sizeof(attributes), nobody, FALSE};
  HANDLE squatter = CreateNamedPipeW(instance_pipe_name(dir.path()).c_str(),
                                     PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                     PIPE_TYPE_BYTE, 1, 4096, 4096, 0, &attributes);
  LocalFree(nobody);
  ASSERT_NE(squatter, INVALID_HANDLE_VALUE) << GetLastError();

  const HANDLE probe =
      CreateFileW(instance_pipe_name(dir.path()).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    CloseHandle(squatter);
    GTEST_SKIP() << "needs a real Windows: Wine lets anyone open a pipe whatever its DACL";
  }
  const InstanceClaim claim = claim_instance(dir.path());
  EXPECT_FALSE(claim.held_elsewhere);
  EXPECT_FALSE(claim.lock);
  EXPECT_NE(claim.error.find("another user"), std::string::npos) << claim.error;
  EXPECT_EQ(ask_running_copy_to_call(dir.path(), "{}").kind, CallAnswer::Kind::no_answer);
  CloseHandle(squatter);
}
#endif

}  // namespace
}  // namespace qa
