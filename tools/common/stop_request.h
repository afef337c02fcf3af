#pragma once
// A clean stop for a serving program: SIGINT or SIGTERM, on Windows a console control
// event or the named event that tests set.

#include <string>

#ifndef _WIN32
#include <signal.h>
#endif

namespace qa::tools {

// Made before any thread starts (on POSIX it blocks the signals, and every later
// thread inherits the mask, so they reach only wait()).
class StopRequest {
 public:
  StopRequest();
  // Returns once a stop is asked for.
  void wait();

 private:
#ifndef _WIN32
  sigset_t signals_;
#endif
};

#ifdef _WIN32
// The event that stops the program with this process id when set.
std::wstring stop_event_name(unsigned long process_id);
#endif

}  // namespace qa::tools
