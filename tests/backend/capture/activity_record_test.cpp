#include "backend/capture/activity_record.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

#include "backend/capture/captured_monitor_image.h"
#include "core/files.h"
#include "support/cloud_fixture.h"
#include "support/temp_dir.h"

namespace qa {
namespace {

Json j(const char* text) { return *parse_json(text); }

TEST(ActivityRecord, AnalysedCaptureWithTwoImages) {
  MonitorShot a{0, "显示器 1", 1920, 1080, true, ""};
  MonitorShot b{1, "显示器 2", 1280, 720, false, ""};
  const CaptureFacts extra{{12, 34}, 0, "schedule", false, std::vector{a, b}, std::nullopt};
  const Json raw = j(R"({"output_text": "写代码", "usage": {"total_tokens": 9}})");
  const Json record =
      build_activity_record({"2025-03-01T14:05:09.123+08:00", 200, "写代码", raw, std::nullopt,
                             extra, "提示", "doubao-seed-2-0-pro-260215"});
  std::vector<std::string> keys;
  for (const auto& item : record.items()) keys.push_back(item.key());
  EXPECT_EQ(keys,
            (std::vector<std::string>{
                "recorded_at", "prompt", "model", "api_http_status", "analysis", "api_error",
                "raw_response", "capture_mode", "screenshot_count", "screenshot_metadata",
                "mouse_x", "mouse_y", "mouse_idle_cycles", "capture_trigger", "manual_capture"}));
  EXPECT_EQ(record["screenshot_count"], 2);
  EXPECT_EQ(record["screenshot_metadata"].size(), 2u);
  EXPECT_EQ(record["manual_capture"], 0);
  EXPECT_EQ(record["api_error"], nullptr);
  EXPECT_EQ(record["raw_response"], raw);
}

TEST(ActivityRecord, SkippedCaptureAndDefaults) {
  const CaptureFacts extra{{0, 0}, 3, "web_button", true, std::nullopt, "no_monitor_selected"};
  const Json record =
      build_activity_record({"t", 0, std::nullopt, std::nullopt, "截图跳过: 未选择任何显示器",
                             extra, std::nullopt, std::nullopt});
  EXPECT_EQ(
      record.dump(),
      j(R"({"recorded_at": "t", "prompt": "这个是我当前的电脑屏幕的截图，当前我正在做什么，只需要客观准确详细的描述我当前在做的事情，详细准确一点，不要漏掉任何细节，尽可能把截图中的所有文字信息和图片信息都识别出来。",
                 "model": "doubao-seed-2-0-mini-260215", "api_http_status": 0, "analysis": null,
                 "api_error": "截图跳过: 未选择任何显示器", "raw_response": null, "mouse_x": 0, "mouse_y": 0,
                 "mouse_idle_cycles": 3, "capture_trigger": "web_button", "manual_capture": 1,
                 "llm_skipped": 1, "llm_skip_reason": "no_monitor_selected"})")
          .dump());
  EXPECT_EQ(build_activity_record({"t", 0, {}, {}, {}, {}, "", ""})["prompt"], "");
}

class ActivityUpload : public test::CloudFixture {};

TEST_F(ActivityUpload, NeedsALoginAndTheServicesYes) {
  std::ostringstream console;
  ActivityOutcome outcome;
  outcome.recorded_at = "t";
  EXPECT_FALSE(write_activity_json(*client(std::nullopt), console, outcome));
  EXPECT_EQ(console.str(), "未登录，无法保存日志到云端\n");
  EXPECT_TRUE(requests().empty());
  auto cloud = client();
  script_json("/api/save_log.php", 200, j(R"({"success": true})"));
  EXPECT_TRUE(write_activity_json(*cloud, console, outcome));
  script_json("/api/save_log.php", 200, j(R"({"message": "x"})"));
  EXPECT_FALSE(write_activity_json(*cloud, console, outcome));
  const auto sent = requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(j(sent[0].body.c_str())["recorded_at"], "t");
}

TEST(TokenAggregation, ConversionRulesAndMalformedFiles) {
  test::TempDir dir;
  auto put = [&](const char* name, std::string_view text) { write_file(dir.path() / name, text); };
  put("activity_20250301_120000.json",
      R"({"raw_response": {"usage": {"input_tokens": 100, "output_tokens": 20}}})");
  put("activity_20250301_120100.json",
      R"({"raw_response": {"usage": {"total_tokens": "abc", "input_tokens": 5}}})");
  put("activity_20250301_120200_2.json",
      R"({"raw_response": {"usage": {"total_tokens": " 1000 ", "input_tokens": 7.9, "output_tokens": "3"}}})");
  put("activity_20250301_120300.json",
      R"({"raw_response": {"usage": {"total_tokens": null, "input_tokens": true}}})");
  put("activity_20250301_120400.json", R"([{"raw_response": {"usage": {"total_tokens": 50}}}])");
  put("activity_20250301_120500.json", R"({"raw_response": {"usage": {"total_tokens": 5)");
  put("activity_20250301_120600.json", "\xff\xfe{}");
  put("activity_20250301_120700.json", R"({"raw_response": {"usage": [1]}})");
  put("other_20250301_120800.json", R"({"raw_response": {"usage": {"total_tokens": 99}}})");
  put("activity_20250301_120900.txt", R"({"raw_response": {"usage": {"total_tokens": 99}}})");
  EXPECT_EQ(aggregate_tokens_from_activity_logs(dir.path()), (TokenTotals{1120, 112, 23, 3}));
  EXPECT_EQ(aggregate_tokens_from_activity_logs(dir.path() / "missing"), TokenTotals{});
}

TEST(TokenAggregation, HugeCountsStopAtTheLimit) {
  test::TempDir dir;
  write_file(
      dir.path() / "activity_20250301_120000.json",
      R"({"raw_response": {"usage": {"total_tokens": 1e30, "input_tokens": 9223372036854775807}}})");
  write_file(
      dir.path() / "activity_20250301_120100.json",
      R"({"raw_response": {"usage": {"input_tokens": 5, "output_tokens": 9223372036854775807}}})");
  constexpr long long kMax = std::numeric_limits<long long>::max();
  EXPECT_EQ(aggregate_tokens_from_activity_logs(dir.path()), (TokenTotals{kMax, kMax, kMax, 2}));
}

}  // namespace
}  // namespace qa
