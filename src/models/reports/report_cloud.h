#pragma once
// The cloud calls that reports make, behind an interface so that the report job can be
// run against a fake in tests. Every call returns a cloud envelope and never throws.

#include <string>

#include "core/json.h"

namespace qa {

class CloudAPI;

class ReportCloud {
 public:
  virtual ~ReportCloud() = default;
  // Records of every device of the user.
  virtual Json get_user_logs(const std::string& start_date, const std::string& end_date,
                             long long limit, long long page) = 0;
  // Totals over every device of the user.
  virtual Json get_idle_stats(const std::string& start_date, const std::string& end_date) = 0;
  virtual Json save_report(const Json& record) = 0;
  virtual Json get_report(const std::string& report_id) = 0;
  virtual Json delete_report(const std::string& report_id) = 0;
};

// The one cloud client as a ReportCloud.
class CloudApiReportCloud final : public ReportCloud {
 public:
  explicit CloudApiReportCloud(CloudAPI& api) : api_(api) {}
  Json get_user_logs(const std::string& start_date, const std::string& end_date, long long limit,
                     long long page) override;
  Json get_idle_stats(const std::string& start_date, const std::string& end_date) override;
  Json save_report(const Json& record) override;
  Json get_report(const std::string& report_id) override;
  Json delete_report(const std::string& report_id) override;

 private:
  CloudAPI& api_;
};

}  // namespace qa
