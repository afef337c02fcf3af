#pragma once
// What report jobs need from outside the engine. The recorder's submit_report_task
// stores a pending task and runs its job on the analysis pool.

#include <functional>
#include <string>

#include "backend/capture/ark_client.h"
#include "backend/runtime/cloud_api.h"
#include "core/json.h"

namespace qa {

struct ReportSetup {
  // Both must outlive the engine; without them no report can be submitted.
  CloudAPI* cloud = nullptr;
  const ArkClientConfig* ark = nullptr;
  std::function<std::string()> device_id;
  std::function<Json()> user_config;  // the login session file's object, for the header
};

// A submitted task's identifier, or why it was not stored (and so not run).
struct ReportSubmission {
  std::string report_id;
  std::string error;
};

// The error of a task that the engine, already stopping, could no longer run.
inline constexpr const char* REPORT_NOT_RUN_ERROR = "程序正在退出，报告未能生成";

}  // namespace qa
