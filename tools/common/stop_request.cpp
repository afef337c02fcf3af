#include "common/stop_request.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace qa::tools {

#ifdef _WIN32
namespace {

HANDLE stop_event = nullptr;

BOOL WINAPI on_console_event(DWORD) {
  SetEvent(stop_event);
  return TRUE;
}

}  // namespace

std::wstring stop_event_name(unsigned long process_id) {
  return L"Local\\qa-standin-stop-" + std::to_wstring(process_id);
}

// A program without a console (one started by a test under Wine) gets no console
// events, hence the named event too.
StopRequest::StopRequest() {
  stop_event = CreateEventW(nullptr, TRUE, FALSE, stop_event_name(GetCurrentProcessId()).c_str());
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

void StopRequest::wait() { WaitForSingleObject(stop_event, INFINITE); }
#else
StopRequest::StopRequest() {
  sigemptyset(&signals_);
  sigaddset(&signals_, SIGINT);
  sigaddset(&signals_, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

void StopRequest::wait() {
  int received = 0;
  sigwait(&signals_, &received);
}
#endif

}  // namespace qa::tools
