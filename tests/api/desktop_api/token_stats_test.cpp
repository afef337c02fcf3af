#include "api/desktop_api/token_stats.h"

#include <gtest/gtest.h>

namespace qa {
namespace {

TEST(TokenStats, WritesTheTotalWithThousandsSeparators) {
  struct Case {
    long long total;
    const char* text;
  } cases[] = {{0, "0"}, {-5, "0"}, {999, "999"}, {1000, "1,000"}, {1000000, "1,000,000"}};
  for (const auto& c : cases)
    EXPECT_EQ(make_token_stats(c.total, 0, 0, 0).total_tokens_text, c.text);
  EXPECT_EQ(make_token_stats(1, 2, 3, -1).token_file_count, 0);
}

TEST(TokenStats, ReadsTheCloudFiguresOrRefusesThem) {
  const auto stats = token_stats_from_cloud({{"success", true},
                                             {"data",
                                              {{"total_tokens", "1234567"},
                                               {"total_input_tokens", 1000.7},
                                               {"total_output_tokens", nullptr},
                                               {"usage_log_count", 12}}}});
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->total_tokens, 1234567);
  EXPECT_EQ(stats->total_tokens_text, "1,234,567");
  EXPECT_EQ(stats->input_tokens, 1000);
  EXPECT_EQ(stats->output_tokens, 0);
  EXPECT_EQ(stats->token_file_count, 12);

  const Json refused[] = {
      {{"success", false}, {"message", "未登录"}},
      {{"success", true}},
      {{"success", true}, {"data", "x"}},
      {{"success", true}, {"data", {{"total_tokens", "many"}}}},
  };
  for (const auto& answer : refused) EXPECT_FALSE(token_stats_from_cloud(answer)) << answer.dump();
  EXPECT_TRUE(token_stats_from_cloud({{"success", true}, {"data", Json::object()}}));
}

}  // namespace
}  // namespace qa
