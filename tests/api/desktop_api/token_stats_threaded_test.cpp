#include <gtest/gtest.h>

#include "core/event.h"
#include "support/api_fixture.h"
#include "support/eventually.h"
#include "support/time_scale.h"

namespace qa {
namespace {

class TokenStatsRefreshTest : public test::ApiFixture {
 protected:
  bool refresh_done() {
    return test::eventually([this] { return !api_->dashboard().token_stats_refreshing(); });
  }
};

TEST_F(TokenStatsRefreshTest, ManyPollsStartOneRefreshAndALaterPollShowsIt) {
  make_api();
  // The answer waits for the polls, so that every one of them sees the refresh running.
  Event polls_done;
  server_.set_handler([&](const test::Request& request) {
    // The engine's own upload when it stops comes after the test's event is gone.
    if (request.path != "/api/get_stats.php") return net::Response::json(200, "{}");
    polls_done.wait_for(test::scaled(std::chrono::seconds(10)));
    return net::Response::json(
        200, R"({"success":true,"data":{"total_tokens":1234,"usage_log_count":2}})");
  });

  const Json first = call("get_dashboard");
  EXPECT_EQ(first["runtime"]["total_tokens"], 0);
  EXPECT_EQ(first["runtime"]["total_tokens_text"], "0");
  std::vector<std::thread> pollers;
  for (int t = 0; t < 4; ++t) {
    pollers.emplace_back([this] {
      for (int i = 0; i < 10; ++i) {
        api_->dispatcher().call("get_dashboard", nullptr);
        api_->dispatcher().call("get_runtime_state", Json::array({true}));
      }
    });
  }
  for (auto& p : pollers) p.join();
  polls_done.set();
  ASSERT_TRUE(refresh_done());
  EXPECT_EQ(requests_to("/api/get_stats.php").size(), 1u);  // one refresh for all those polls

  const Json later = call("get_runtime_state");
  EXPECT_EQ(later["total_tokens"], 1234);
  EXPECT_EQ(later["total_tokens_text"], "1,234");
  EXPECT_EQ(later["token_file_count"], 2);
}

TEST_F(TokenStatsRefreshTest, PollsWithoutTokensStartNoRefresh) {
  make_api();
  call("get_dashboard_data");
  call("get_runtime_state", Json::array({false}));
  EXPECT_FALSE(api_->dashboard().token_stats_refreshing());
  EXPECT_TRUE(requests().empty());
}

TEST_F(TokenStatsRefreshTest, EachRefreshReplacesTheCachedFiguresAndClearsTheFlag) {
  write_token_files({1500, 1000, 500, 3});
  make_api(std::nullopt);
  api_->dashboard().load_token_stats(true);
  ASSERT_TRUE(refresh_done());
  EXPECT_EQ(api_->dashboard().load_token_stats().total_tokens, 1500);
  std::filesystem::remove_all(paths_.LOG_DIR);
  write_token_files({10, 5, 5, 1});
  api_->dashboard().load_token_stats(true);
  ASSERT_TRUE(refresh_done());
  EXPECT_EQ(api_->dashboard().load_token_stats().total_tokens, 10);
}

}  // namespace
}  // namespace qa
