#pragma once
// The cloud records of this device between two days, with the failure kept: the views
// that must say "could not load" (and never show a failed listing as an empty day)
// read the records through this, not through the silent listing of the older views.

#include <cstddef>
#include <optional>
#include <string>

#include "backend/runtime/cloud_api.h"
#include "core/json.h"

namespace qa {

struct LogListing {
  Json logs = Json::array();
  // The cloud's own text when a page could not be had; the records gathered so far stay.
  std::optional<std::string> error;
};

// Pages of 500 until `limit` records or the last page.
LogListing fetch_log_listing(CloudAPI& cloud, const std::string& start_date,
                             const std::string& end_date, std::size_t limit);

// How many records lie between two days, from one page of one record: its page count
// is the number of records. nullopt with the cloud's text in `error` when that fails.
std::optional<long long> count_logs(CloudAPI& cloud, const std::string& start_date,
                                    const std::string& end_date, std::string& error);

}  // namespace qa
