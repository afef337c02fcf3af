#include "controllers/web_recorder/idle_stats.h"

#include <algorithm>
#include <limits>
#include <sstream>

#include "controllers/web_recorder/envelope.h"
#include "core/crypto.h"
#include "core/files.h"
#include "core/saturating.h"

namespace qa {

IdleStats::IdleStats(RecorderContext context, CloudAPI& cloud, std::filesystem::path buffer_path,
                     std::function<int()> interval_sec)
    : context_(std::move(context)),
      cloud_(cloud),
      buffer_path_(std::move(buffer_path)),
      interval_sec_(std::move(interval_sec)),
      work_date_(local_date(context_.clock.now())),
      journal_path_(std::filesystem::path(buffer_path_).replace_extension(".journal")) {
  load_buffer();
}

long long IdleStats::unix_now() const {
  return std::chrono::duration_cast<std::chrono::seconds>(context_.clock.now().time_since_epoch())
      .count();
}

// The buffer file may hold figures at the limits of the type; arithmetic on them stops
// there instead of wrapping.
Json IdleStats::session(long long start, long long end) const {
  long long duration;
  if (__builtin_sub_overflow(end, start, &duration))
    duration = end > start ? std::numeric_limits<long long>::max() : 0;
  return {{"start", start}, {"end", end}, {"duration", std::max(0LL, duration)}};
}

void IdleStats::update(bool is_idle, bool force) {
  std::lock_guard lock(mu_);
  const long long now = unix_now();
  const std::string today = local_date(context_.clock.now());
  if (today != work_date_) {
    sessions_ = Json::array();
    today_idle_seconds_ = 0;
    today_idle_count_ = 0;
    in_session_ = false;
    current_start_.reset();
    work_date_ = today;
    save_buffer_locked();
  }
  if (is_idle && !force) {
    const bool opens = !in_session_;
    if (opens) {
      in_session_ = true;
      current_start_ = now;
      today_idle_count_ = saturating_add(today_idle_count_, 1);
    }
    const int interval = interval_sec_();
    today_idle_seconds_ = saturating_add(today_idle_seconds_, interval);
    record_locked((opens ? "o " : "i ") + std::to_string(interval));
  } else if (in_session_) {
    const long long start = current_start_.value_or(now);
    sessions_.push_back(session(start, now));
    in_session_ = false;
    current_start_.reset();
    record_locked("e " + std::to_string(start) + " " + std::to_string(now));
  }
}

void IdleStats::flush(bool final) {
  {
    std::lock_guard lock(flush_mu_);
    if (flush_running_) return;
    flush_running_ = true;
  }
  struct ClearMark {
    IdleStats& stats;
    ~ClearMark() {
      std::lock_guard lock(stats.flush_mu_);
      stats.flush_running_ = false;
    }
  } clear_mark{*this};

  if (!cloud_.is_logged_in()) return;
  Figures snap;
  {
    std::lock_guard lock(mu_);
    snap = {work_date_, today_idle_seconds_, today_idle_count_, sessions_, in_session_};
    if (in_session_ && current_start_) {
      snap.sessions.push_back(session(*current_start_, unix_now()));
    }
  }
  try {
    Json envelope = cloud_.save_idle_stats(snap.work_date, snap.total_idle_seconds,
                                           snap.idle_session_count, snap.sessions);
    if (envelope_success(envelope)) {
      if (final) context_.status("闲置统计已同步到云端");
    } else {
      context_.status("闲置统计同步失败：" + string_at(envelope, "message"));
    }
  } catch (const std::exception& e) {
    context_.status(std::string("闲置统计同步异常：") + e.what());
  }
}

IdleStats::Figures IdleStats::figures() const {
  std::lock_guard lock(mu_);
  return {work_date_, today_idle_seconds_, today_idle_count_, sessions_, in_session_};
}

std::string IdleStats::buffer_text() const {
  const Json buffer = {{"work_date", work_date_},
                       {"total_idle_seconds", today_idle_seconds_},
                       {"idle_session_count", today_idle_count_},
                       {"sessions", sessions_}};
  return dump_pretty(buffer) + "\n";
}

namespace {

std::string journal_head(std::string_view buffer_text) {
  return "base " + sha256_hex(buffer_text) + "\n";
}

}  // namespace

void IdleStats::save_buffer_locked() {
  const std::string text = buffer_text();
  journal_tied_ = false;
  try {
    write_file_atomic(buffer_path_, text);
    write_file_atomic(journal_path_, journal_head(text));
    journal_tied_ = true;
    journal_bytes_ = 0;
    buffer_bytes_ = text.size();
  } catch (const std::exception&) {
    // The figures in memory stay right; the next change writes the buffer again.
  }
}

void IdleStats::record_locked(const std::string& line) {
  constexpr std::size_t kSmallestRewrite = 64 * 1024;
  if (journal_tied_) {
    const std::string bytes = line + "\n";
    try {
      append_file(journal_path_, bytes);
      journal_bytes_ += bytes.size();
      if (journal_bytes_ < std::max(kSmallestRewrite, buffer_bytes_)) return;
    } catch (const std::exception&) {
      // A part of the line may have reached the file: only a whole rewrite is sure.
    }
  }
  save_buffer_locked();
}

void IdleStats::save_buffer() {
  std::lock_guard lock(mu_);
  if (journal_bytes_ > 0) save_buffer_locked();
}

void IdleStats::load_buffer() {
  std::error_code ec;
  if (!std::filesystem::exists(buffer_path_, ec)) return;
  Json buffer = read_json_object_file(buffer_path_);
  std::lock_guard lock(mu_);
  if (string_at(buffer, "work_date") != local_date(context_.clock.now())) return;
  auto number = [&buffer](const char* key) {
    const Json* value = find_member(buffer, key);
    return std::max(0LL, value ? whole_number(*value).value_or(0) : 0);
  };
  work_date_ = buffer["work_date"].get<std::string>();
  today_idle_seconds_ = number("total_idle_seconds");
  today_idle_count_ = number("idle_session_count");
  sessions_ = Json::array();
  if (const Json* sessions = find_member(buffer, "sessions"); sessions && sessions->is_array()) {
    // Only well-formed sessions go back into the figures that are uploaded.
    for (const auto& s : *sessions) {
      auto start = s.is_object() && s.contains("start") ? whole_number(s["start"]) : std::nullopt;
      auto end = s.is_object() && s.contains("end") ? whole_number(s["end"]) : std::nullopt;
      if (start && end) sessions_.push_back(session(*start, *end));
    }
  }
  replay_journal();
}

// The changes journaled after this buffer was written, up to the first line that is not
// whole (a crash while appending). Appends go on only after a journal read whole;
// otherwise the first change writes the buffer and a new journal.
void IdleStats::replay_journal() {
  const std::string text = buffer_text();
  buffer_bytes_ = text.size();
  const FileRead journal = read_file_checked(journal_path_, 16 * 1024 * 1024);
  const std::string head = journal_head(text);
  if (!journal.bytes || !journal.bytes->starts_with(head)) return;
  const std::string& bytes = *journal.bytes;
  std::size_t at = head.size();
  while (at < bytes.size()) {
    const std::size_t end = bytes.find('\n', at);
    if (end == std::string::npos) return;
    std::istringstream line(bytes.substr(at, end - at));
    char kind = 0;
    long long a = 0;
    long long b = 0;
    line >> kind >> a;
    if (!line || (kind == 'e' && !(line >> b))) return;
    if (kind == 'o' || kind == 'i') {
      if (kind == 'o') today_idle_count_ = saturating_add(today_idle_count_, 1);
      today_idle_seconds_ = saturating_add(today_idle_seconds_, a);
    } else if (kind == 'e') {
      sessions_.push_back(session(a, b));
    } else {
      return;
    }
    journal_bytes_ += end + 1 - at;
    at = end + 1;
  }
  journal_tied_ = true;
}

}  // namespace qa
