#pragma once
// What the engine hands each of its parts instead of itself: the stop event, the
// clock, the waits, the timer queue and where status lines go. All belong to the engine
// and outlive its parts.

#include "controllers/web_recorder/recorder_timing.h"
#include "core/event.h"
#include "core/time.h"
#include "core/timer_queue.h"
#include "models/logs/status_sink.h"

namespace qa {

struct RecorderContext {
  const Event& stop;
  const Clock& clock;
  const RecorderTiming& timing;
  TimerQueue& timers;  // the engine's delayed and repeating work
  StatusSink status;   // safe from any thread
};

}  // namespace qa
