#include "controllers/web_recorder/recording_pause.h"

#include <charconv>

#include "backend/settings/integrations_config.h"
#include "core/files.h"

namespace qa {

namespace {

constexpr const char* RESUMED = "已恢复记录";

std::optional<int> number_before(const std::string& text, char unit) {
  if (text.size() < 2 || text.back() != unit) return std::nullopt;
  int value = 0;
  const char* end = text.data() + text.size() - 1;
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

TimePoint start_of_tomorrow(TimePoint now) {
  const LocalTime t = to_local(now);
  const Date next = add_days(Date{t.year, t.month, t.day}, 1);
  // A midnight that the clock skips (a DST change at 00:00) falls back to one hour on.
  if (auto midnight = from_local(next.year, next.month, next.day)) return *midnight;
  return from_local(next.year, next.month, next.day, 1).value_or(now + std::chrono::hours(24));
}

}  // namespace

std::optional<PauseRequest> parse_pause_request(const std::string& text) {
  using Kind = PauseRequest::Kind;
  if (text == "off") return PauseRequest{Kind::resume};
  if (text == "tomorrow") return PauseRequest{Kind::until_tomorrow};
  if (text == "indefinite") return PauseRequest{Kind::until_resumed};
  if (auto m = number_before(text, 'm'); m && *m >= 1 && *m <= 1440)
    return PauseRequest{Kind::length, std::chrono::minutes(*m)};
  if (auto h = number_before(text, 'h'); h && *h >= 1 && *h <= 24)
    return PauseRequest{Kind::length, std::chrono::hours(*h)};
  return std::nullopt;
}

std::string pause_text(const PauseState& state) {
  if (!state.paused) return "";
  if (!state.until) return "已暂停，直到手动恢复";
  return "已暂停，至 " + format_local(*state.until, "%H:%M");
}

RecordingPause::RecordingPause(RecorderContext context, std::filesystem::path file)
    : context_(std::move(context)), file_(std::move(file)) {
  const SettingsFileRead read = read_settings_file(file_);
  if (!truthy_at(read.object, "paused")) return;
  const Json* until = find_member(read.object, "until");
  if (until == nullptr || until->is_null()) {
    state_ = {true, std::nullopt};
  } else if (until->is_string()) {
    if (auto t = parse_iso(until->get<std::string>())) state_ = {true, *t};
  }
  if (state_.until && *state_.until <= context_.clock.now()) state_ = {};
}

PauseState RecordingPause::apply(const PauseRequest& request) {
  using Kind = PauseRequest::Kind;
  std::lock_guard lock(mu_);
  const TimePoint now = context_.clock.now();
  const bool was_paused = state_locked().paused;
  switch (request.kind) {
    case Kind::resume:
      state_ = {};
      break;
    case Kind::length:
      state_ = {true, now + request.length};
      break;
    case Kind::until_tomorrow:
      state_ = {true, start_of_tomorrow(now)};
      break;
    case Kind::until_resumed:
      state_ = {true, std::nullopt};
      break;
  }
  save_locked();
  if (state_.paused) {
    context_.status(state_.until ? "已暂停记录，至 " + format_local(*state_.until, "%H:%M")
                                 : std::string("已暂停记录，直到手动恢复"));
  } else if (was_paused) {
    context_.status(RESUMED);
  }
  return state_;
}

PauseState RecordingPause::state() {
  std::lock_guard lock(mu_);
  return state_locked();
}

PauseState RecordingPause::state_locked() {
  if (state_.paused && state_.until && *state_.until <= context_.clock.now()) {
    state_ = {};
    save_locked();
    context_.status(RESUMED);
  }
  return state_;
}

void RecordingPause::save_locked() const {
  Json file = {{"paused", state_.paused},
               {"until", state_.until ? Json(format_iso_local(*state_.until)) : Json(nullptr)}};
  try {
    write_file_atomic(file_, dump_pretty(file));
  } catch (const std::exception& e) {
    // The pause holds for this run all the same.
    context_.status(std::string("暂停状态保存失败：") + e.what());
  }
}

}  // namespace qa
