// Many devices writing at once, on each backend: every call answers, every record is
// stored once, and the counts add up.

#include <gtest/gtest.h>

#include <atomic>

#include "core/http.h"
#include "core/owned_threads.h"
#include "support/standin_process.h"
#include "test_database.h"

namespace qa::test {
namespace {

constexpr auto kTimeout = std::chrono::seconds(60);
constexpr int kDevices = 8;
constexpr int kRecordsEach = 25;

std::string device_of(int d) { return std::string(31, '0') + std::to_string(d); }

class ConcurrentWrites : public ::testing::TestWithParam<std::string> {};

TEST_P(ConcurrentWrites, EveryRecordOfEveryDeviceIsStoredOnce) {
  TestDatabase database(GetParam());
  if (database.skipped()) GTEST_SKIP() << database.skip_reason();
  Json devices = Json::array();
  for (int d = 0; d < kDevices; ++d)
    devices.push_back({{"phone", "13800000000"}, {"device_id", device_of(d)}});
  StandinOptions options;
  options.seed = {{"users", {{{"phone", "13800000000"}, {"name", "张三"}}}}, {"devices", devices}};
  Standins standins(options, database.options());
  standins.export_environment();

  HttpSession session;
  std::atomic<int> failed{0};
  {
    OwnedThreads threads;
    for (int d = 0; d < kDevices; ++d)
      threads.start("device-" + std::to_string(d), [&, d] {
        for (int i = 0; i < kRecordsEach; ++i) {
          char at[40];
          std::snprintf(at, sizeof at, "2025-03-01T10:%02d:%02d.000+08:00", i, d);
          Json record = {{"recorded_at", at},
                         {"analysis", "写代码"},
                         {"raw_response", {{"usage", {{"total_tokens", 10}}}}},
                         {"user_phone", "13800000000"},
                         {"device_id", device_of(d)}};
          auto r = session.post_json(standins.cloud_base() + "/save_log.php", dump_compact(record),
                                     kTimeout);
          if (r.status != 200 || r.body.find("\"success\":true") == std::string::npos) ++failed;
        }
      });
    threads.join_all();
  }
  EXPECT_EQ(failed.load(), 0);
  auto stats = session.get(standins.cloud_base() + "/get_stats.php",
                           {{"user_phone", "13800000000"}}, kTimeout);
  Json data = parse_json(stats.body).value_or(Json())["data"];
  EXPECT_EQ(data["log_count"], kDevices * kRecordsEach) << stats.body;
  EXPECT_EQ(data["total_tokens"], 10 * kDevices * kRecordsEach);
  auto page = session.get(standins.cloud_base() + "/get_logs.php",
                          {{"user_phone", "13800000000"}, {"device_id", device_of(3)}}, kTimeout);
  EXPECT_EQ(parse_json(page.body).value_or(Json())["total"], kRecordsEach) << page.body;
}

INSTANTIATE_TEST_SUITE_P(Backends, ConcurrentWrites, ::testing::ValuesIn(server_backends()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace qa::test
