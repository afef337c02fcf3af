#pragma once
// Walks a paged listing in page order while fetching a few pages ahead at once, for
// services that only offer numbered pages: the caller sees the same answers, in the same
// order and with the same stops, as a loop that fetches one page after the other.

#include <functional>
#include <limits>

#include "core/json.h"

namespace qa {

// What the caller makes of one page.
struct PageVerdict {
  bool more = false;    // go on with the next page
  long long pages = 1;  // the last page worth fetching ahead, as far as is known now
  long long wanted = std::numeric_limits<long long>::max();  // pages still needed at most
};

struct PagedFetchOptions {
  int concurrency = 4;  // pages in flight at once
};

// fetch(page) asks for one page and may throw; visit(page, answer) consumes it. Page 1 is
// fetched on the calling thread; later pages by a pool of this call, at most
// `concurrency` at once and never beyond what the last verdict allows. A fetch that threw
// rethrows here when its page's turn comes, so failures stop the walk at the same page
// as one-by-one fetching would. Pages fetched ahead of a stop are dropped.
void fetch_pages_in_order(const std::function<Json(long long page)>& fetch,
                          const std::function<PageVerdict(long long page, Json answer)>& visit,
                          PagedFetchOptions options = {});

}  // namespace qa
