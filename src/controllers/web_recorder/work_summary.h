#pragma once
// The short plain-text summary of the user's day, shown as the work overview: made
// again at every full hour, once after start when the day's summary is missing or
// stale, and whenever the user asks for it. What counts as today's summary lives in
// the cloud service; nothing is kept here between generations.
//
// Owns no state of its own, so it has no lock. The wait for the hour runs on the
// engine's timers, the check on its "summary-check" thread, and generations on the
// analysis pool.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "backend/capture/ark_client.h"
#include "backend/runtime/cloud_api.h"
#include "backend/settings/recording_settings.h"
#include "controllers/web_recorder/recorder_context.h"
#include "core/event.h"
#include "core/json.h"
#include "core/time.h"
#include "core/worker_pool.h"

namespace qa {

inline constexpr const char* WORK_SUMMARY_REQUEST =
    "今天我都干了些啥呀？你给我简单总结一下，一定要极简的方式，用一段话来给我大概的讲一下我干了些"
    "什么。要求：不要返回 Markdown 格式、不要包含代码块，只用纯文本回答。";
// One page holds the whole day.
inline constexpr long long WORK_SUMMARY_LOG_LIMIT = 10000;
// A summary older than this is made again at start.
inline constexpr std::chrono::seconds WORK_SUMMARY_MAX_AGE{3600};

// The next full hour of the local clock strictly after now.
TimePoint next_full_hour(TimePoint now);

struct WorkSummaryTiming {
  // How often the clock is read while waiting for the hour, so that a clock that is set
  // or a machine that slept does not make the hour late.
  std::chrono::milliseconds hour_poll{60000};
};

// What a generation needs of the engine besides the context.
struct SummaryEngine {
  // Queues a job on the analysis pool; false once the engine is stopping.
  std::function<bool(WorkerPool::Job)> submit_job;
  // The settings in effect (model and key).
  std::function<RecordingSettings()> settings;
};

class WorkSummary {
 public:
  // cloud and ark must outlive every queued generation.
  WorkSummary(RecorderContext context, SummaryEngine engine, CloudAPI& cloud, const ArkClient& ark,
              WorkSummaryTiming timing = {});

  // Submits a generation at every full hour of the clock, on the engine's timers, until
  // they shut down.
  void start_hourly();
  void _ensure_work_summary_once();
  // Queues one generation on the analysis pool (also the front end's "generate now");
  // false once the engine is stopping.
  bool submit_generation();
  void _generate_work_summary();

 private:
  bool summary_needed(const std::string& today);
  void wait_for_hour(TimePoint deadline);

  const RecorderContext context_;
  const SummaryEngine engine_;
  CloudAPI& cloud_;
  const ArkClient& ark_;
  WorkSummaryTiming timing_;
};

}  // namespace qa
