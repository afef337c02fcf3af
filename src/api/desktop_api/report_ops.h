#pragma once
// The reports group: report tasks (creating one, the list, one report, deleting it),
// the work summary of a day, and saving a report as a PDF file.

#include "api/desktop_api/api_dispatcher.h"
#include "api/desktop_api/api_options.h"
#include "api/desktop_api/window_ops.h"
#include "backend/runtime/cloud_api.h"
#include "controllers/web_recorder/web_recorder_app.h"

namespace qa {

class ReportOps {
 public:
  ReportOps(WebRecorderApp& app, CloudAPI& cloud, const WindowOps& window,
            const DesktopApiOptions& options);
  void register_with(ApiDispatcher& dispatcher);

  Json create_report(const Json& payload);
  Json get_reports(const Json& page, const Json& limit);
  Json get_report_detail(const Json& report_id);
  Json delete_report(const Json& report_id);
  Json get_work_summary(const Json& work_date);
  Json generate_work_summary();
  Json select_pdf_save_path(const Json& default_filename);
  static Json save_pdf_to_path(const Json& base64_pdf, const Json& file_path);

 private:
  WebRecorderApp& app_;
  CloudAPI& cloud_;
  const WindowOps& window_;
  const DesktopApiOptions& options_;
};

}  // namespace qa
