#include "backend/runtime/cloud_api.h"
#include "models/reports/report_cloud.h"

namespace qa {

Json CloudApiReportCloud::get_user_logs(const std::string& start_date, const std::string& end_date,
                                        long long limit, long long page) {
  return api_.get_user_logs(start_date, end_date, limit, page);
}

Json CloudApiReportCloud::get_idle_stats(const std::string& start_date,
                                         const std::string& end_date) {
  return api_.get_idle_stats(start_date, end_date);
}

Json CloudApiReportCloud::save_report(const Json& record) { return api_.save_report(record); }

Json CloudApiReportCloud::get_report(const std::string& report_id) {
  return api_.get_report(report_id);
}

Json CloudApiReportCloud::delete_report(const std::string& report_id) {
  return api_.delete_report(report_id);
}

}  // namespace qa
