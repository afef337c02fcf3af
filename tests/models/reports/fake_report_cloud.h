#pragma once
// A scripted ReportCloud: answers from queues and records every call.

#include <deque>
#include <string>
#include <vector>

#include "models/reports/report_cloud.h"

namespace qa::test {

class FakeReportCloud final : public ReportCloud {
 public:
  std::deque<Json> log_pages;  // answered in order; an empty queue answers no data
  Json idle_stats = Json{{"success", false}};
  Json report_reply = Json{{"success", false}};
  Json delete_reply = Json{{"success", false}};
  bool throw_on_save = false;

  std::vector<long long> pages_asked;
  std::vector<Json> saved;

  Json get_user_logs(const std::string&, const std::string&, long long limit,
                     long long page) override {
    EXPECT_EQ(limit, 100);
    pages_asked.push_back(page);
    if (log_pages.empty()) return Json{{"success", true}, {"data", Json::array()}};
    Json next = log_pages.front();
    log_pages.pop_front();
    if (next.is_string()) throw std::runtime_error(next.get<std::string>());
    return next;
  }
  Json get_idle_stats(const std::string&, const std::string&) override { return idle_stats; }
  Json save_report(const Json& record) override {
    saved.push_back(record);
    if (throw_on_save) throw std::runtime_error("offline");
    return Json{{"success", true}};
  }
  Json get_report(const std::string&) override { return report_reply; }
  Json delete_report(const std::string&) override { return delete_reply; }
};

}  // namespace qa::test
