#pragma once
// The bridge test page for a browser that may reach nothing but the program's own
// origin, and only run scripts that origin serves: the page's script is a file of the
// front end's folder, commands reach it as a file there, and it reports through the
// browser's console, which Chromium with --enable-logging=stderr writes to a log.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/page_server.h"
#include "app/site_files.h"
#include "core/files.h"
#include "core/json.h"
#include "support/eventually.h"

namespace qa::test {

class SitePage {
 public:
  static constexpr const char* kReportMark = "QA_REPORT ";

  // dist: the folder the program serves; console_log: where the browser's log goes.
  SitePage(std::filesystem::path dist, std::filesystem::path console_log)
      : dist_(std::move(dist)), console_log_(std::move(console_log)) {
    std::filesystem::create_directories(dist_);
    // Encoded, so that the log's own quoting cannot change a report.
    write_file(dist_ / "test.js", bridge_test_script(std::string("const mark = '") + kReportMark +
                                                     R"(';
const report = (body) => console.log(mark + encodeURIComponent(JSON.stringify(body)));
let lastSeq = 0;
const nextCommand = async () => {
  const r = await fetch('/command.json', {cache: 'no-store'});
  if (r.status !== 200) return null;
  const cmd = await r.json();
  if (cmd.seq <= lastSeq) return null;
  lastSeq = cmd.seq;
  return cmd;
};)"));
  }

  // index.html for the front end's folder.
  static std::string html() { return bridge_test_html("/test.js", ""); }

  // A page loaded later starts afresh: a command stays on offer only until answered.
  void push(Json command) {
    command["seq"] = ++seq_;
    write_file_atomic(dist_ / "command.json", command.dump());
  }
  // The first report not yet taken that matches; null after the time-out.
  Json take(const std::function<bool(const Json&)>& match,
            std::chrono::seconds timeout = std::chrono::seconds(60)) {
    Json found;
    eventually(
        [&] {
          read_reports();
          return !(found = reports_.take_first(match)).is_null();
        },
        timeout);
    return found;
  }
  Json take_kind(const std::string& kind) { return take(PageReports::of_kind(kind)); }
  // Runs op with args in the page; the page's report.
  Json call(const std::string& op, Json args = Json::array()) {
    auto [command, answer_of] = reports_.next_call(op, std::move(args));
    push(std::move(command));
    Json answer = take(answer_of);
    std::filesystem::remove(dist_ / "command.json");
    return answer;
  }

 private:
  // The reports in log lines not read yet.
  void read_reports() {
    const std::string log = read_file(console_log_).value_or("");
    std::size_t end = 0;
    while ((end = log.find('\n', read_)) != std::string::npos) {
      const std::string line = log.substr(read_, end - read_);
      read_ = end + 1;
      const std::size_t at = line.find(kReportMark);
      if (at == std::string::npos) continue;
      const std::size_t from = at + std::string_view(kReportMark).size();
      const std::size_t to = line.find('"', from);
      const std::optional<std::string> text = percent_decode(line.substr(from, to - from));
      if (text) reports_.add(Json::parse(*text, nullptr, false));
    }
  }

  std::filesystem::path dist_;
  std::filesystem::path console_log_;
  std::size_t read_ = 0;
  PageReports reports_;
  int seq_ = 0;
};

}  // namespace qa::test
