#include "server/service/retention.h"

namespace qa::server {
namespace {

constexpr long long BATCH = 2000;

// Oldest first along the table's date index, one batch per transaction.
long long delete_before(Database& db, const std::string& table, const std::string& date_column,
                        const std::string& key, const std::string& cutoff) {
  long long total = 0;
  for (;;) {
    long long n = 0;
    db.transact(Access::write, [&](Connection& c) {
      n = c.run("DELETE FROM " + table + " WHERE " + key + " IN (SELECT " + key + " FROM " + table +
                    " WHERE " + date_column + " < ? ORDER BY " + date_column + " LIMIT ?)",
                {cutoff, BATCH});
    });
    total += n;
    if (n < BATCH) return total;
  }
}

}  // namespace

SweepResult sweep_retention(Database& db, int days, TimePoint now) {
  SweepResult r;
  if (days <= 0) return r;
  auto today = parse_date(local_date(now));
  std::string cutoff = format_date(add_days(*today, -days));
  r.records = delete_before(db, "activity_logs", "log_date", "id", cutoff);
  r.device_reports = delete_before(db, "device_status", "reported_at", "id", cutoff);
  r.summaries = delete_before(db, "work_summaries", "work_date", "id", cutoff);
  // No single key: the whole days go at once.
  db.transact(Access::write, [&](Connection& c) {
    r.idle_days = c.run("DELETE FROM idle_stats WHERE work_date < ?", {cutoff});
  });
  return r;
}

}  // namespace qa::server
