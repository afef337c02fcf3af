#pragma once
// The cloud client of the reports against a scripted loopback service: the listing's
// pages, the idle totals and the report replies come from members, and every saved
// report is kept.

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "backend/runtime/cloud_api.h"
#include "support/cloud_client_on_folder.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"

namespace qa::test {

class ScriptedReportCloud {
 public:
  ScriptedReportCloud() {
    server_.set_handler([this](const Request& r) { return answer(r); });
    api_ = cloud_client_on_folder(server_.url("/api"), dir_.path() / "data", "13800000000", "dev-1",
                                  {"4d:5e", "host-1", "Linux"});
  }

  CloudAPI& api() { return *api_; }

  // Set between calls; the calls of one listing read them from several connections.
  // Pages in page order, a listing's page 1 first, each taken off when asked for; a page
  // beyond the queue answers no data, a text stands for a page whose connection breaks.
  std::deque<Json> log_pages;
  Json idle_stats = Json{{"success", false}};
  Json report_reply = Json{{"success", false}};
  Json delete_reply = Json{{"success", false}};
  bool fail_saves = false;  // the service answers saves with status 500
  std::vector<Json> saved;

 private:
  // Pages after the first are asked for from several connections at once.
  Response answer(const Request& r) {
    const std::lock_guard lock(mu_);
    if (r.path == "/api/get_logs.php") return page(r);
    if (r.path == "/api/get_idle_stats.php") return json(idle_stats);
    if (r.path == "/api/get_report.php") return json(report_reply);
    if (r.path == "/api/delete_report.php") return json(delete_reply);
    if (r.path == "/api/save_report.php") {
      saved.push_back(Json::parse(r.body));
      if (fail_saves) return Response::json(500, R"({"success":false})");
    }
    return json(Json{{"success", true}});
  }

  Response page(const Request& r) {
    long long page = 1;
    for (const auto& [k, v] : r.query()) {
      if (k == "page") page = std::stoll(v);
      if (k == "limit") {
        EXPECT_EQ(v, "100");
      }
    }
    if (page == 1) run_.clear();
    // The queue's front becomes the listing's next page, whichever page is asked first.
    while (run_.size() < static_cast<std::size_t>(page) && !log_pages.empty()) {
      run_.push_back(log_pages.front());
      log_pages.pop_front();
    }
    if (static_cast<std::size_t>(page) > run_.size())
      return json(Json{{"success", true}, {"data", Json::array()}});
    const Json& next = run_[static_cast<std::size_t>(page) - 1];
    return next.is_string() ? close_connection() : json(next);
  }

  static Response json(const Json& body) { return Response::json(200, body.dump()); }

  std::mutex mu_;
  TrustTestCa trust_;
  TempDir dir_;
  ScriptedServer server_;
  std::unique_ptr<CloudAPI> api_;
  std::vector<Json> run_;  // the pages of the listing under way, page 1 first
};

}  // namespace qa::test
