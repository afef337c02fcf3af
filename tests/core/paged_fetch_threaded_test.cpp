#include "core/paged_fetch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace qa {
namespace {

// A listing whose every page states `pages`, with an optional failing page; the visitor
// goes on while page < pages, as the listings of the program do.
struct Listing {
  long long pages = 1;
  long long failing_page = 0;  // throws when asked for
  long long stop_after = 0;    // the visitor stops at this page (0: never)
  long long wanted = std::numeric_limits<long long>::max();

  std::mutex mu;
  std::vector<long long> asked;
  std::atomic<int> in_flight{0};
  int most_in_flight = 0;

  Json fetch(long long page) {
    const int now = ++in_flight;
    {
      const std::lock_guard lock(mu);
      asked.push_back(page);
      most_in_flight = std::max(most_in_flight, now);
    }
    --in_flight;
    if (page == failing_page) throw std::runtime_error("page " + std::to_string(page));
    return Json{{"page", page}};
  }

  PageVerdict verdict(long long page) const {
    if (page >= pages || page == stop_after) return {};
    return {true, pages, wanted};
  }
};

// What a plain one-page-after-the-other loop visits for the same listing.
std::vector<long long> visited_one_by_one(Listing& l, std::string& failure) {
  std::vector<long long> visited;
  try {
    for (long long page = 1;; ++page) {
      const Json answer = l.fetch(page);
      visited.push_back(answer["page"].get<long long>());
      if (!l.verdict(page).more) break;
    }
  } catch (const std::exception& e) {
    failure = e.what();
  }
  return visited;
}

TEST(PagedFetch, VisitsWhatOneByOneFetchingVisits) {
  struct Case {
    long long pages, failing, stop;
    int concurrency;
  };
  for (const Case& c :
       {Case{1, 0, 0, 4}, Case{2, 0, 0, 4}, Case{40, 0, 0, 4}, Case{40, 7, 0, 4}, Case{40, 2, 0, 3},
        Case{40, 0, 13, 4}, Case{40, 1, 0, 4}, Case{9, 0, 0, 1}, Case{40, 30, 12, 8}}) {
    SCOPED_TRACE(::testing::Message()
                 << c.pages << "/" << c.failing << "/" << c.stop << "/" << c.concurrency);
    Listing reference;
    reference.pages = c.pages;
    reference.failing_page = c.failing;
    reference.stop_after = c.stop;
    std::string want_failure;
    const auto want = visited_one_by_one(reference, want_failure);

    Listing l;
    l.pages = c.pages;
    l.failing_page = c.failing;
    l.stop_after = c.stop;
    std::vector<long long> visited;
    std::string failure;
    try {
      fetch_pages_in_order([&](long long page) { return l.fetch(page); },
                           [&](long long page, Json answer) {
                             EXPECT_EQ(answer["page"], page);
                             visited.push_back(page);
                             return l.verdict(page);
                           },
                           {.concurrency = c.concurrency});
    } catch (const std::exception& e) {
      failure = e.what();
    }
    EXPECT_EQ(visited, want);
    EXPECT_EQ(failure, want_failure);
    EXPECT_LE(l.most_in_flight, std::max(1, c.concurrency));
    // Fetching ahead never goes past the listing's last page, nor far past a stop.
    const long long last_visited = want.empty() ? 1 : want.back() + (want_failure.empty() ? 0 : 1);
    for (long long page : l.asked) {
      EXPECT_LE(page, c.pages);
      EXPECT_LT(page, last_visited + std::max(1, c.concurrency));
    }
  }
}

TEST(PagedFetch, FetchesNoMorePagesThanTheVisitorStillWants) {
  Listing l;
  l.pages = 100;
  l.wanted = 1;  // every page asks for exactly one more
  l.stop_after = 10;
  fetch_pages_in_order([&](long long page) { return l.fetch(page); },
                       [&](long long page, Json) { return l.verdict(page); });
  std::sort(l.asked.begin(), l.asked.end());
  EXPECT_EQ(l.asked, (std::vector<long long>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

}  // namespace
}  // namespace qa
