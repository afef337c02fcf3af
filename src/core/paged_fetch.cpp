#include "core/paged_fetch.h"

#include <algorithm>
#include <future>
#include <map>
#include <memory>
#include <optional>

#include "core/worker_pool.h"

namespace qa {

void fetch_pages_in_order(const std::function<Json(long long page)>& fetch,
                          const std::function<PageVerdict(long long page, Json answer)>& visit,
                          PagedFetchOptions options) {
  PageVerdict verdict = visit(1, fetch(1));
  if (!verdict.more) return;

  const long long ahead = std::max(1, options.concurrency);
  std::map<long long, std::future<Json>> in_flight;
  long long next_to_ask = 2;
  // Declared after the futures: its destructor joins the jobs that still fill them.
  std::optional<WorkerPool> pool;
  for (long long page = 2; verdict.more; ++page) {
    const long long wanted = std::max(1LL, verdict.wanted);
    const long long last = std::min({verdict.pages, page - 1 + std::min(ahead, wanted)});
    const long long window_end = std::max(last, page);
    if (window_end > page && !pool) pool.emplace("page_fetch", static_cast<int>(ahead));
    for (; next_to_ask <= window_end; ++next_to_ask) {
      if (next_to_ask == page && !pool) break;  // fetched inline below
      auto promise = std::make_shared<std::promise<Json>>();
      in_flight.emplace(next_to_ask, promise->get_future());
      const long long asked = next_to_ask;
      pool->submit([promise, asked, &fetch] {
        try {
          promise->set_value(fetch(asked));
        } catch (...) {
          promise->set_exception(std::current_exception());
        }
      });
    }
    Json answer;
    if (auto it = in_flight.find(page); it != in_flight.end()) {
      answer = it->second.get();
      in_flight.erase(it);
    } else {
      answer = fetch(page);
      next_to_ask = std::max(next_to_ask, page + 1);
    }
    verdict = visit(page, std::move(answer));
  }
}

}  // namespace qa
