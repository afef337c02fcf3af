#include "controllers/web_recorder/recording_pause.h"

#include <gtest/gtest.h>

#include "core/files.h"
#include "support/environment.h"
#include "support/status_lines.h"
#include "support/temp_dir.h"

namespace qa {
namespace {

using std::chrono::minutes;

struct PauseHarness {
  PauseHarness() {
    test::set_time_zone("UTC-8");
    clock.set(*from_local(2025, 3, 1, 9, 30, 0));
  }
  RecorderContext context() {
    return {stop, clock, timing, timers, [this](const std::string& line) { lines.add(line); }};
  }
  std::filesystem::path file() const { return dir.path() / "recording_pause.json"; }
  test::TempDir dir;
  FakeClock clock;
  Event stop;
  RecorderTiming timing;
  TimerQueue timers{"timers", clock};  // the pause schedules nothing: no thread starts
  test::StatusLines lines;
};

TEST(PauseRequest, ParsesTheCommandLineForms) {
  using Kind = PauseRequest::Kind;
  struct Case {
    const char* text;
    std::optional<Kind> kind;
    int minutes;
  };
  const Case cases[] = {
      {"15m", Kind::length, 15},
      {"30m", Kind::length, 30},
      {"1h", Kind::length, 60},
      {"24h", Kind::length, 1440},
      {"tomorrow", Kind::until_tomorrow, 0},
      {"indefinite", Kind::until_resumed, 0},
      {"off", Kind::resume, 0},
      {"0m", std::nullopt, 0},
      {"25h", std::nullopt, 0},
      {"1441m", std::nullopt, 0},
      {"m", std::nullopt, 0},
      {"-5m", std::nullopt, 0},
      {"1.5h", std::nullopt, 0},
      {"", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    auto r = parse_pause_request(c.text);
    ASSERT_EQ(r.has_value(), c.kind.has_value()) << c.text;
    if (!r) continue;
    EXPECT_EQ(r->kind, *c.kind) << c.text;
    EXPECT_EQ(r->length, minutes(c.minutes)) << c.text;
  }
}

TEST(RecordingPause, EndsByItselfAndSaysSo) {
  PauseHarness h;
  RecordingPause pause(h.context(), h.file());
  PauseState s = pause.apply(*parse_pause_request("15m"));
  EXPECT_TRUE(s.paused);
  EXPECT_EQ(pause_text(s), "已暂停，至 09:45");
  EXPECT_TRUE(h.lines.has("已暂停记录，至 09:45"));
  h.clock.advance(minutes(14));
  EXPECT_TRUE(pause.state().paused);
  h.clock.advance(minutes(1));
  EXPECT_FALSE(pause.state().paused);
  EXPECT_EQ(h.lines.count("已恢复记录"), 1);
  EXPECT_FALSE(pause.state().paused);
  EXPECT_EQ(h.lines.count("已恢复记录"), 1);
}

TEST(RecordingPause, UntilTomorrowEndsAtMidnight) {
  PauseHarness h;
  RecordingPause pause(h.context(), h.file());
  PauseState s = pause.apply(*parse_pause_request("tomorrow"));
  EXPECT_EQ(s.until, from_local(2025, 3, 2, 0, 0, 0));
  EXPECT_EQ(pause_text(s), "已暂停，至 00:00");
}

TEST(RecordingPause, SurvivesARestartUntilItRunsOut) {
  PauseHarness h;
  {
    RecordingPause pause(h.context(), h.file());
    pause.apply(*parse_pause_request("1h"));
  }
  {
    RecordingPause again(h.context(), h.file());
    EXPECT_EQ(pause_text(again.state()), "已暂停，至 10:30");
  }
  {
    RecordingPause pause(h.context(), h.file());
    pause.apply(*parse_pause_request("indefinite"));
    EXPECT_EQ(pause_text(pause.state()), "已暂停，直到手动恢复");
  }
  h.clock.advance(std::chrono::hours(48));
  {
    RecordingPause again(h.context(), h.file());
    EXPECT_TRUE(again.state().paused);
    again.apply(*parse_pause_request("off"));
    EXPECT_TRUE(h.lines.has("已恢复记录"));
  }
  RecordingPause resumed(h.context(), h.file());
  EXPECT_FALSE(resumed.state().paused);
}

TEST(RecordingPause, UnusableFilesMeanNotPaused) {
  PauseHarness h;
  const std::string cases[] = {"",
                               "[]",
                               "{\"paused\": true, \"until\": 5}",
                               "{\"paused\": true, \"until\": \"gestern\"}",
                               "{\"paused\": true, \"until\": \"2025-03-01T09:00:00+08:00\"}",
                               std::string(2 * 1024 * 1024, ' ')};
  for (const std::string& bytes : cases) {
    write_file(h.file(), bytes);
    RecordingPause pause(h.context(), h.file());
    EXPECT_FALSE(pause.state().paused) << bytes.substr(0, 60);
  }
  // A folder where the file should be: no crash, not paused.
  std::filesystem::remove(h.file());
  std::filesystem::create_directory(h.file());
  RecordingPause pause(h.context(), h.file());
  EXPECT_FALSE(pause.state().paused);
}

}  // namespace
}  // namespace qa
