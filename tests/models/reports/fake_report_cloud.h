#pragma once
// A scripted ReportCloud: answers from queues and records every call.

#include <algorithm>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "models/reports/report_cloud.h"

namespace qa::test {

class FakeReportCloud final : public ReportCloud {
 public:
  // Pages in page order, a listing's page 1 first, each taken off when asked for; a page
  // beyond the queue answers no data.
  std::deque<Json> log_pages;
  Json idle_stats = Json{{"success", false}};
  Json report_reply = Json{{"success", false}};
  Json delete_reply = Json{{"success", false}};
  bool throw_on_save = false;

  std::vector<long long> pages_asked;
  std::vector<Json> saved;

  // Pages after the first are asked for from several threads at once.
  Json get_user_logs(const std::string&, const std::string&, long long limit,
                     long long page) override {
    EXPECT_EQ(limit, 100);
    Json next = Json{{"success", true}, {"data", Json::array()}};
    {
      const std::lock_guard lock(mu_);
      pages_asked.push_back(page);
      if (page == 1) run_.clear();
      // The queue's front becomes the listing's next page, whichever page is asked first.
      while (run_.size() < static_cast<std::size_t>(page) && !log_pages.empty()) {
        run_.push_back(log_pages.front());
        log_pages.pop_front();
      }
      if (static_cast<std::size_t>(page) <= run_.size()) next = run_[page - 1];
    }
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

 private:
  std::mutex mu_;
  std::vector<Json> run_;  // the pages of the listing under way, page 1 first
};

}  // namespace qa::test
