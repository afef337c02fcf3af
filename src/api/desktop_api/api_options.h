#pragma once
// What the desktop web API is told about its run: the platform, its waits, its clock
// and the pages it opens.

#include <chrono>
#include <filesystem>
#include <string>

#include "backend/platform/platform_kind.h"
#include "core/time.h"

namespace qa {

// Every wait of the API; tests shorten them.
struct DesktopApiTiming {
  // Windows: the hide after a cancelled close waits until the toolkit has finished
  // with the close event.
  std::chrono::milliseconds hide_delay{150};
  // After an installer was started, so the page gets the answer before we quit.
  std::chrono::milliseconds quit_delay{2000};
};

struct DesktopApiOptions {
  PlatformKind platform = HOST_PLATFORM;
  DesktopApiTiming timing;
  const Clock* clock = &SystemClock::instance();
  // The user's home folder, for the older installations' log folder.
  std::filesystem::path home;
  // The outside agent platform's home page (the "lobster" page).
  std::string lobster_page_url = "https://openclaw.ai/";
};

// The local calendar day now.
inline Date today_on(const Clock& clock) {
  const LocalTime t = to_local(clock.now());
  return {t.year, t.month, t.day};
}

}  // namespace qa
