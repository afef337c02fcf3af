#pragma once

#include "backend/runtime/cloud_api.h"
#include "controllers/web_recorder/work_summary.h"

namespace qa {

// The process's cloud client behind the work summary's interface.
class CloudApiSummaryCloud final : public SummaryCloud {
 public:
  explicit CloudApiSummaryCloud(CloudAPI& api) : api_(api) {}
  bool is_logged_in() const override { return api_.is_logged_in(); }
  Json get_user_logs(const std::string& start_date, const std::string& end_date,
                     long long limit) override {
    return api_.get_user_logs(start_date, end_date, limit);
  }
  Json get_work_summary(const std::string& work_date) override {
    return api_.get_work_summary(work_date);
  }
  Json save_work_summary(const Json& data) override { return api_.save_work_summary(data); }

 private:
  CloudAPI& api_;
};

}  // namespace qa
