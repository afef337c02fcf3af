// The program's cloud client against the cloud stand-in: every call round trip, with
// binding, recovery and the settings fetch's rebind answer.

#include <gtest/gtest.h>

#include "support/cloud_client_on_folder.h"

#include "backend/runtime/cloud_api.h"
#include "core/files.h"
#include "support/environment.h"
#include "support/standin_process.h"

namespace qa::test {
namespace {

const std::string kPhone = "13800000000";
const MachineFacts kMachine = {"4d:5e", "host-1", "Linux"};

class CloudApiRoundTripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::set_time_zone("UTC-8");
    StandinOptions options;
    options.seed = Json::parse(R"({
      "users": [{"phone": "13800000000", "name": "张三", "position": "工程师"}],
      "global_settings": {"interval_sec": 90, "ark_model": "doubao-seed-2-0-mini-260215"},
      "update": {"platform": "windows", "version": "9.0.0", "content": "new build"}
    })");
    standins_ = std::make_unique<Standins>(options);
    standins_->export_environment();
  }

  // A client on its own data folder with its own device identifier.
  std::unique_ptr<CloudAPI> client(const std::string& folder, const std::string& device_id) {
    return test::cloud_client_on_folder(standins_->cloud_base(), dir_.path() / folder, kPhone,
                                        device_id, kMachine);
  }

  TempDir dir_;
  std::unique_ptr<Standins> standins_;
};

TEST_F(CloudApiRoundTripTest, BindsFetchesSettingsAndRecoversTheDeviceElsewhere) {
  auto api = client("first", "11111111111111111111111111111111");
  EXPECT_EQ(api->check_user(kPhone)["exists"], true);
  EXPECT_EQ(api->check_device()["bound"], false);

  Json unbound = api->get_settings();
  EXPECT_EQ(unbound["success"], false);
  EXPECT_EQ(unbound["need_rebind"], true);
  EXPECT_EQ(api->last_settings_error(), "need_rebind");

  EXPECT_EQ(api->bind_device("办公电脑")["success"], true);
  Json settings = api->get_settings();
  EXPECT_EQ(settings["data"]["interval_sec"], 90);
  EXPECT_EQ(api->last_settings_error(), std::nullopt);

  // Same machine, fresh data folder: the fetch finds the earlier binding by address.
  auto other = client("second", "22222222222222222222222222222222");
  Json recovered = other->get_settings();
  EXPECT_EQ(recovered["success"], true) << recovered.dump();
  EXPECT_EQ(other->device_id(), "11111111111111111111111111111111");
}

TEST_F(CloudApiRoundTripTest, CarriesEveryDataCall) {
  auto api = client("data", "33333333333333333333333333333333");
  ASSERT_EQ(api->bind_device("电脑")["success"], true);

  for (int i = 0; i < 3; ++i) {
    Json record = {{"recorded_at", "2025-03-01T1" + std::to_string(i) + ":00:00.000+08:00"},
                   {"analysis", "记录 " + std::to_string(i)},
                   {"raw_response", {{"usage", {{"input_tokens", 10}, {"output_tokens", 2}}}}}};
    EXPECT_EQ(api->save_log(record)["success"], true);
  }
  Json page = api->get_logs(
      {{"start_date", "2025-03-01"}, {"end_date", "2025-03-01"}, {"limit", 2}, {"page", 2}});
  EXPECT_EQ(page["pages"], 2);
  ASSERT_EQ(page["data"].size(), 1u);
  EXPECT_EQ(page["data"][0]["analysis"], "记录 0");
  EXPECT_EQ(api->get_user_logs()["data"].size(), 3u);
  EXPECT_EQ(api->get_stats()["data"]["total_tokens"], 36);
  EXPECT_EQ(api->get_timeline("2025-03-01", "2025-03-01")["data"]["total"], 3);

  Json update = api->check_update("1.2.1");
  EXPECT_EQ(update["has_update"], true);
  EXPECT_EQ(update["update"]["version"], "9.0.0");
  EXPECT_EQ(api->report_device_status("1.2.1", Json::object())["success"], true);
  EXPECT_FALSE(api->get_open_api_key()["data"].value("api_key", "").empty());

  Json report = {{"status", "pending"}, {"title", "日报"}, {"report_id", "report_x"}};
  EXPECT_EQ(api->save_report(report)["success"], true);
  EXPECT_EQ(api->get_report("report_x")["report"]["id"], "report_x");
  EXPECT_EQ(api->get_reports()["data"].size(), 1u);
  EXPECT_EQ(api->delete_report("report_x")["success"], true);

  Json sessions = Json::array({{{"start", "a"}, {"end", "b"}, {"duration", 120}}});
  EXPECT_EQ(api->save_idle_stats("2025-03-01", 120, 1, sessions)["success"], true);
  EXPECT_EQ(api->get_idle_stats("2025-03-01", "2025-03-01")["data"]["total_idle_seconds"], 120);

  Json summary = {{"work_date", "2025-03-01"}, {"summary_text", "写了代码"}};
  EXPECT_EQ(api->save_work_summary(summary)["success"], true);
  EXPECT_EQ(api->get_work_summary("2025-03-01")["data"]["summary_text"], "写了代码");
}

}  // namespace
}  // namespace qa::test
