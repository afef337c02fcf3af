#pragma once
// What the desktop web API needs of the recording engine and its capture side. The
// engine implements it through an adapter; tests use a fake.

#include <optional>
#include <string>
#include <vector>

#include "backend/capture/activity_record.h"
#include "backend/settings/recording_settings.h"
#include "core/json.h"

namespace qa {

class RecorderPort {
 public:
  virtual ~RecorderPort() = default;

  // May run more than once.
  virtual void shutdown() = 0;
  virtual void queue_status(const std::string& text) = 0;

  // Cloud settings.
  virtual void start_config_fetch() = 0;
  virtual void clear_rebind_alert() = 0;
  virtual void sync_global_settings(bool refresh) = 0;
  virtual Json apply_settings(const Json& form) = 0;
  // {loaded, fail_count, show_alert}.
  virtual Json config_status() = 0;

  virtual void capture_now() = 0;
  virtual void open_log_dir() = 0;
  // The new task's identifier; throws when the task cannot be made or stored.
  virtual std::string submit_report_task(const std::string& start_date, const std::string& end_date,
                                         const std::string& report_type) = 0;
  // Queues one work-summary generation on the analysis pool; false when the pool has
  // been shut down and refuses it. Throws when no generation is available.
  virtual bool submit_work_summary() = 0;

  // The user's control over recording. The state: {paused, pause_text, paused_until,
  // last_capture_at, next_capture_at, hold_reason}, times as local ISO text or null.
  virtual Json recording_state() = 0;
  // "15m", "30m", "1h", "tomorrow", "indefinite" or "off"; false for anything else.
  virtual bool pause_recording(const std::string& request) = 0;
  // {apps, title_patterns}.
  virtual Json private_windows() = 0;
  // "" once saved, else why not.
  virtual std::string set_private_windows(const Json& rules) = 0;

  // Runtime figures.
  virtual long long success_count() = 0;
  virtual long long pending_llm_count() = 0;
  virtual std::vector<std::string> status_messages() = 0;
  // nullopt: every monitor.
  virtual std::optional<std::vector<long long>> selected_monitor_indices() = 0;
  virtual RecordingSettings current_settings() = 0;

  // The monitor listing of this platform: records with "index", "width", "height",
  // "is_primary", "device". Throws when the listing fails.
  virtual Json list_monitors() = 0;
  // Token usage summed over the local activity files.
  virtual TokenTotals local_token_usage() = 0;
};

}  // namespace qa
