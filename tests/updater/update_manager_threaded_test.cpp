#include <gtest/gtest.h>

#include <atomic>
#include <cctype>

#include "backend/platform/fake/fake_launcher.h"
#include "core/crypto.h"
#include "core/event.h"
#include "core/files.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"
#include "support/time_scale.h"
#include "updater/update_manager.h"

namespace qa {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

test::Response installer(std::string body, bool with_length = true) {
  test::Response r;
  r.content_type = "application/octet-stream";
  r.body = std::move(body);
  r.omit_length = !with_length;
  return r;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string payload(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7919) >> 3);
  return s;
}

class UpdateDownload : public ::testing::Test {
 protected:
  Json offer(const std::string& body, Json file_size = nullptr) const {
    Json o = {{"version", "1.3.0"},
              {"update_type", "optional"},
              {"download_url", server.url("/dl/installer.exe")},
              {"file_hash", sha256_hex(body)}};
    if (!file_size.is_null()) o["file_size"] = file_size;
    return o;
  }
  Json download(const Json& info) {
    EXPECT_EQ(manager.start_download(info), (Json{{"success", true}, {"message", "开始下载"}}));
    EXPECT_TRUE(manager.wait_until_idle(test::scaled(30s)));
    return manager.get_progress();
  }
  fs::path target() const { return dir.path() / "updates" / "wexmoor-windows-1.3.0.exe"; }

  test::TrustTestCa trust;
  test::ScriptedServer server;
  test::TempDir dir;
  FakeLauncher launcher;
  UpdateManager manager{
      {dir.path() / "update_state.json", dir.path() / "updates"}, launcher, PlatformKind::windows};
};

TEST_F(UpdateDownload, StreamsWithContentLengthAndStartsVerifiedInstaller) {
  const std::string body = payload(200 * 1024 + 17);
  server.push(installer(body));
  const Json info = offer(body, 5);  // the reply's length wins over the offer's size
  const Json p = download(info);
  EXPECT_EQ(p, (Json{{"downloading", false},
                     {"progress", 100},
                     {"downloaded_bytes", body.size()},
                     {"total_bytes", body.size()},
                     {"downloaded_file", target().string()}}));
  EXPECT_EQ(read_file(target()), body);
  EXPECT_EQ(manager.get_update_info(), info);
  EXPECT_EQ(server.last_request().method, "GET");

  EXPECT_EQ(manager.verify_and_install(),
            (Json{{"success", true}, {"message", "安装程序已启动，应用即将关闭"}}));
  ASSERT_EQ(launcher.launches().size(), 1u);
  EXPECT_EQ(launcher.launches()[0].program, target().string());
  EXPECT_EQ(launcher.launches()[0].args, std::vector<std::string>{"/SILENT"});
}

TEST_F(UpdateDownload, WithoutAnySizeTotalStaysZero) {
  const std::string body = payload(100 * 1024);
  server.push(installer(body, false));
  const Json p = download(offer(body));
  EXPECT_EQ(p["total_bytes"], 0);
  EXPECT_EQ(p["progress"], 100);
  EXPECT_EQ(p["downloaded_bytes"], body.size());
}

TEST_F(UpdateDownload, BodyLongerThanAnnouncedIsKeptWhole) {
  const std::string body = payload(300 * 1024);
  server.push(installer(body, false));
  const Json p = download(offer(body, 64 * 1024));
  EXPECT_EQ(p["total_bytes"], 64 * 1024);
  EXPECT_EQ(p["downloaded_bytes"], body.size());
  EXPECT_EQ(p["progress"], 100);
  EXPECT_EQ(read_file(target()), body);
}

TEST_F(UpdateDownload, ErrorStatusAndBadOffersFail) {
  server.push(test::Response::json(404, R"({"detail":"gone"})"));
  Json p = download(offer("x"));
  EXPECT_EQ(p["progress"], -1);
  EXPECT_EQ(p["downloading"], false);
  EXPECT_EQ(p["downloaded_file"], nullptr);
  EXPECT_EQ(manager.verify_and_install()["message"], "安装包未下载完成");

  Json no_url = offer("x");
  no_url.erase("download_url");
  EXPECT_EQ(download(no_url)["progress"], -1);
  Json escaping = offer("x");
  escaping["version"] = "../../evil";
  EXPECT_EQ(download(escaping)["progress"], -1);
  EXPECT_FALSE(fs::exists(dir.path() / "evil.exe"));
}

TEST_F(UpdateDownload, SecondStartWhileRunningIsTurnedAway) {
  const std::string body = payload(1000);
  // The answer waits for the second start, however late that comes.
  Event second_start_done;
  server.set_handler([&](const test::Request&) {
    second_start_done.wait_for(test::scaled(30s));
    return installer(body);
  });
  EXPECT_EQ(manager.start_download(offer(body))["success"], true);
  EXPECT_EQ(manager.start_download(offer(body)),
            (Json{{"success", false}, {"message", "正在下载中，请稍候"}}));
  second_start_done.set();
  EXPECT_TRUE(manager.wait_until_idle(test::scaled(30s)));
  EXPECT_EQ(manager.get_progress()["progress"], 100);
  EXPECT_EQ(server.request_count(), 1u);
}

TEST_F(UpdateDownload, OldInstallersGoBeforeTheRequest) {
  fs::create_directories(dir.path() / "updates");
  write_file(dir.path() / "updates" / "wexmoor-windows-1.0.0.exe", "old");
  write_file(dir.path() / "updates" / "notes.txt", "kept");
  std::atomic<bool> old_gone_at_request{false};
  server.set_handler([&](const test::Request&) {
    old_gone_at_request = !fs::exists(dir.path() / "updates" / "wexmoor-windows-1.0.0.exe");
    return test::Response::json(500, "{}");
  });
  download(offer("x"));
  EXPECT_TRUE(old_gone_at_request);
  EXPECT_TRUE(fs::exists(dir.path() / "updates" / "notes.txt"));
}

TEST_F(UpdateDownload, VerificationFailuresNeverStartTheInstaller) {
  const std::string body = payload(4096);
  struct Case {
    const char* name;
    Json hash;  // null: no file_hash key
  };
  const Case cases[] = {
      {"wrong", sha256_hex("something else")},
      {"missing", nullptr},
      {"empty", ""},
      {"upper-case", upper(sha256_hex(body))},
  };
  for (const auto& c : cases) {
    server.push(installer(body));
    Json info = offer(body);
    if (c.hash.is_null())
      info.erase("file_hash");
    else
      info["file_hash"] = c.hash;
    ASSERT_EQ(download(info)["progress"], 100) << c.name;
    EXPECT_EQ(manager.verify_and_install(),
              (Json{{"success", false}, {"message", "文件校验失败，请重新下载"}}))
        << c.name;
  }
  EXPECT_TRUE(launcher.launches().empty());
}

TEST_F(UpdateDownload, VanishedFileAndLaunchFailure) {
  const std::string body = payload(4096);
  server.push(installer(body));
  download(offer(body));
  launcher.fail_with = "access denied";
  EXPECT_EQ(manager.verify_and_install(),
            (Json{{"success", false}, {"message", "启动安装程序失败: access denied"}}));
  fs::remove(target());
  EXPECT_EQ(manager.verify_and_install()["message"], "安装包未下载完成");
}

TEST(UpdateInstallOtherPlatforms, HandsTheFileToTheOpener) {
  test::TrustTestCa trust;
  test::ScriptedServer server;
  test::TempDir dir;
  FakeLauncher launcher;
  UpdateManager manager{
      {dir.path() / "s.json", dir.path() / "updates"}, launcher, PlatformKind::macos};
  server.push(installer("dmg bytes"));
  manager.start_download({{"version", "1.3.0"},
                          {"download_url", server.url("/x.dmg")},
                          {"file_hash", sha256_hex("dmg bytes")}});
  ASSERT_TRUE(manager.wait_until_idle(test::scaled(30s)));
  EXPECT_EQ(manager.verify_and_install()["success"], true);
  ASSERT_EQ(launcher.launches().size(), 1u);
  EXPECT_EQ(launcher.launches()[0].program, "open");
  EXPECT_EQ(
      launcher.launches()[0].args,
      std::vector<std::string>{(dir.path() / "updates" / "wexmoor-macos-1.3.0.dmg").string()});
}

}  // namespace
}  // namespace qa

namespace qa {
namespace {

TEST(UpdateManagerLifetime, GoingAwayStopsAStalledDownloadAndJoinsItsThread) {
  test::TrustTestCa trust;
  test::ScriptedServer server;
  test::TempDir dir;
  FakeLauncher launcher;
  server.push(test::no_answer());
  {
    // With a five-minute stall limit, only the cancellation can end this in time.
    UpdateManager manager({dir.path() / "update_state.json", dir.path() / "updates"}, launcher,
                          PlatformKind::windows, std::chrono::minutes(5));
    manager.start_download({{"version", "1.3.0"},
                            {"download_url", server.url("/dl/installer.exe")},
                            {"file_hash", sha256_hex("x")}});
    ASSERT_TRUE(server.wait_for_requests(1, std::chrono::seconds(30)));
  }  // the destructor asks the transfer to stop and waits for the thread
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "updates" / "wexmoor-windows-1.3.0.exe"));
}

}  // namespace
}  // namespace qa
