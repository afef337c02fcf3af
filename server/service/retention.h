#pragma once
// Deleting what is older than the retention period: activity records, device status
// reports, idle statistics and work summaries. Reports and the audit log stay.

#include <string>

#include "core/time.h"
#include "server/db/database.h"

namespace qa::server {

struct SweepResult {
  long long records = 0, device_reports = 0, idle_days = 0, summaries = 0;
};

// Deletes rows dated before the day `days` days before now's local date, in small
// batches (each its own transaction, so serving goes on meanwhile). days 0 keeps all.
SweepResult sweep_retention(Database& db, int days, TimePoint now);

}  // namespace qa::server
