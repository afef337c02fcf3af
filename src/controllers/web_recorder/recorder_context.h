#pragma once
// What the engine hands each of its parts instead of itself: the stop event, the
// clock, the waits and where status lines go. All four belong to the engine and
// outlive its parts.

#include <functional>
#include <string>

#include "controllers/web_recorder/recorder_timing.h"
#include "core/event.h"
#include "core/time.h"

namespace qa {

using StatusFn = std::function<void(const std::string&)>;

struct RecorderContext {
  const Event& stop;
  const Clock& clock;
  const RecorderTiming& timing;
  StatusFn status;  // safe from any thread
};

}  // namespace qa
