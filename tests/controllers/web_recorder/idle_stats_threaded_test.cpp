#include <gtest/gtest.h>
#include <limits>
#include <random>

#include "controllers/web_recorder/recorder_fakes.h"

namespace qa {
namespace {

using test::eventually;
using test::Harness;
using namespace std::chrono_literals;

Json buffer_of(const Harness& h) {
  return read_json_object_file(h.dir.path() / "idle_buffer.json");
}

TEST(IdleStats, SessionsSecondsAndBuffer) {
  Harness h;
  auto& idle = h.make_idle();
  idle.update(false, false);
  EXPECT_FALSE(std::filesystem::exists(h.dir.path() / "idle_buffer.json"));
  idle.update(true, false);
  h.clock.advance(120s);
  h.idle_interval = 60;
  idle.update(true, false);
  h.clock.advance(95s);
  idle.update(false, false);
  auto f = idle.figures();
  EXPECT_EQ(f.total_idle_seconds, 180);
  EXPECT_EQ(f.idle_session_count, 1);
  const long long start = 1740792600;  // 2025-03-01 09:30 at UTC+8
  EXPECT_EQ(f.sessions,
            Json::parse(R"([{"start": 1740792600, "end": 1740792815, "duration": 215}])"));
  EXPECT_EQ(start + 215, f.sessions[0]["end"].get<long long>());
  idle.save_buffer();  // as at shutdown
  EXPECT_EQ(read_file(h.dir.path() / "idle_buffer.json").value(),
            "{\n  \"work_date\": \"2025-03-01\",\n  \"total_idle_seconds\": 180,\n"
            "  \"idle_session_count\": 1,\n  \"sessions\": [\n    {\n      \"start\": 1740792600,\n"
            "      \"end\": 1740792815,\n      \"duration\": 215\n    }\n  ]\n}\n");
}

TEST(IdleStats, RestartOnTheSameDayKeepsFiguresButNotTheOpenSession) {
  Harness h;
  {
    auto& idle = h.make_idle();
    idle.update(true, false);
    idle.update(false, false);
    h.clock.advance(10s);
    idle.update(true, false);  // open when the process dies
    h.idle.reset();
  }
  h.clock.advance(1h);
  auto f = h.make_idle().figures();
  EXPECT_EQ(f.work_date, "2025-03-01");
  EXPECT_EQ(f.total_idle_seconds, 240);
  EXPECT_EQ(f.idle_session_count, 2);
  EXPECT_EQ(f.sessions.size(), 1u);
  EXPECT_FALSE(f.in_session);
}

// What a start after a crash restores: the figures of the last change, without an open
// session, after any of a long day's changes.
TEST(IdleStats, ACrashAfterAnyChangeRestoresItsFigures) {
  Harness h;
  auto& idle = h.make_idle();
  std::mt19937 rng(7);
  const auto buffer = h.dir.path() / "idle_buffer.json";
  std::optional<std::string> buffer_bytes;
  int buffer_rewrites = 0;
  for (int tick = 0; tick < 3000; ++tick) {
    h.clock.advance(std::chrono::seconds(5 + rng() % 20));
    if (tick % 500 == 0) h.idle_interval = 10 + static_cast<int>(rng() % 100);
    idle.update(rng() % 3 != 0, rng() % 17 == 0);
    const auto now_bytes = read_file(buffer);
    buffer_rewrites += now_bytes != buffer_bytes;
    buffer_bytes = now_bytes;
    if (tick % 97 != 0 && tick < 2990) continue;
    const auto live = idle.figures();
    const IdleStats restarted(h.context(), h.cloud.api(), buffer, [] { return 1; });
    const auto back = restarted.figures();
    ASSERT_EQ(back.work_date, live.work_date) << tick;
    ASSERT_EQ(back.total_idle_seconds, live.total_idle_seconds) << tick;
    ASSERT_EQ(back.idle_session_count, live.idle_session_count) << tick;
    ASSERT_EQ(back.sessions, live.sessions) << tick;
    ASSERT_FALSE(back.in_session);
  }
  // Hundreds of sessions, yet the buffer was written whole only a few times.
  EXPECT_GT(idle.figures().sessions.size(), 300u);
  EXPECT_LT(buffer_rewrites, 20);
}

// A crash in the middle of appending leaves a line that is not whole: what comes before
// it is restored, and the next change writes everything afresh.
TEST(IdleStats, AJournalCutShortKeepsItsWholeLines) {
  Harness h;
  const auto journal = h.dir.path() / "idle_buffer.journal";
  {
    auto& idle = h.make_idle();
    idle.update(true, false);  // writes the buffer: a session opens
    idle.update(true, false);  // journaled
    h.clock.advance(30s);
    idle.update(false, false);  // journaled
    h.idle.reset();
  }
  append_file(journal, "i 12");
  {
    auto& idle = h.make_idle();
    auto f = idle.figures();
    EXPECT_EQ(f.total_idle_seconds, 240);
    EXPECT_EQ(f.idle_session_count, 1);
    EXPECT_EQ(f.sessions.size(), 1u);
    idle.update(true, false);
    h.idle.reset();
  }
  auto f = h.make_idle().figures();
  EXPECT_EQ(f.total_idle_seconds, 360);
  EXPECT_EQ(f.idle_session_count, 2);
  EXPECT_EQ(read_file(journal).value().find("i 12"), std::string::npos);

  // A journal that follows another buffer (a crash between the two writes) is ignored.
  write_file(h.dir.path() / "idle_buffer.json",
             R"({"work_date": "2025-03-01", "total_idle_seconds": 5, "idle_session_count": 1})");
  EXPECT_EQ(h.make_idle().figures().total_idle_seconds, 5);
}

TEST(IdleStats, ForeignOrDamagedBufferIsIgnored) {
  const char* files[] = {
      R"({"work_date": "2025-02-28", "total_idle_seconds": 500, "idle_session_count": 3})",
      "{broken",
      R"({"work_date": "2025-03-01", "total_idle_seconds": "x", "sessions": [1, {"start": 5}]})"};
  for (const char* text : files) {
    Harness h;
    write_file(h.dir.path() / "idle_buffer.json", text);
    auto f = h.make_idle().figures();
    EXPECT_EQ(f.total_idle_seconds, 0) << text;
    EXPECT_EQ(f.idle_session_count, 0) << text;
    EXPECT_TRUE(f.sessions.empty()) << text;
  }
}

TEST(IdleStats, BufferFiguresAtTheLimitsSaturate) {
  Harness h;
  write_file(h.dir.path() / "idle_buffer.json",
             R"({"work_date": "2025-03-01", "total_idle_seconds": 9223372036854775807,
                 "idle_session_count": 9223372036854775807,
                 "sessions": [{"start": -1e300, "end": 1e300}, {"start": 1e300, "end": -1e300}]})");
  auto& idle = h.make_idle();
  idle.update(true, false);
  auto f = idle.figures();
  constexpr long long kMax = std::numeric_limits<long long>::max();
  EXPECT_EQ(f.total_idle_seconds, kMax);
  EXPECT_EQ(f.idle_session_count, kMax);
  ASSERT_EQ(f.sessions.size(), 2u);
  EXPECT_EQ(f.sessions[0]["duration"], kMax);
  EXPECT_EQ(f.sessions[1]["duration"], 0);
}

TEST(IdleStats, DayChangeStartsOverAndDropsTheOpenSession) {
  Harness h;
  auto& idle = h.make_idle();
  idle.update(true, false);
  idle.update(false, false);
  idle.update(true, false);
  h.clock.set(*from_local(2025, 3, 2, 0, 0, 5));
  idle.update(false, false);
  auto f = idle.figures();
  EXPECT_EQ(f.work_date, "2025-03-02");
  EXPECT_EQ(f.total_idle_seconds, 0);
  EXPECT_EQ(f.idle_session_count, 0);
  EXPECT_TRUE(f.sessions.empty());
  EXPECT_FALSE(f.in_session);
  EXPECT_EQ(buffer_of(h)["work_date"], "2025-03-02");
  EXPECT_TRUE(h.cloud.uploads().empty());
}

TEST(IdleStats, ShutdownWithASessionOpenUploadsItAsEnded) {
  Harness h;
  auto& app = h.make();
  app._update_idle_state(true, false);
  h.clock.advance(300s);
  app.shutdown();
  auto uploads = h.cloud.uploads();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0]["work_date"], "2025-03-01");
  EXPECT_EQ(uploads[0]["total_idle_seconds"], 120);
  EXPECT_EQ(uploads[0]["idle_session_count"], 1);
  EXPECT_EQ(uploads[0]["sessions_json"],
            Json::parse(R"([{"start": 1740792600, "end": 1740792900, "duration": 300}])"));
  EXPECT_TRUE(h.has_status("闲置统计已同步到云端"));
  EXPECT_TRUE(app.idle_figures().in_session);  // provisional end only
  // The buffer never holds the open session.
  EXPECT_TRUE(buffer_of(h)["sessions"].empty());
}

TEST(IdleStats, FlushLines) {
  Harness h;
  h.cloud.set_idle_reply(test::Response::json(500, "{}"));
  auto& idle = h.make_idle();
  idle.flush(false);
  EXPECT_TRUE(h.has_status("闲置统计同步失败：服务器错误: 500"));
  h.cloud.set_idle_reply(test::Response::json(200, R"({"success":true})"));
  idle.flush(false);
  EXPECT_EQ(h.all_status().size(), 1u);  // a periodic success says nothing
  h.cloud.set_logged_in(false);
  idle.flush(true);
  EXPECT_EQ(h.cloud.uploads().size(), 2u);
}

TEST(IdleStats, PeriodicFlushRuns) {
  Harness h;
  h.timing.idle_flush = 5ms;
  auto& app = h.make();
  app.start_background();
  EXPECT_TRUE(eventually([&] { return h.cloud.uploads().size() >= 3; }));
  app.shutdown();
}

}  // namespace
}  // namespace qa
